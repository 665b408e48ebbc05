#pragma once

#include "tzx/TZX_Class.h"
#include "tzx/TapeExport.h"

// The ZX Spectrum TAP file of the tape: its #10 blocks, and its #11 blocks whose pulses are the ROM's
// within 1 % and whose last byte is whole, each as a 16-bit little-endian length and the bytes
// (flag and checksum included).
TapeExport exportTap(const TZX_Class& tape);

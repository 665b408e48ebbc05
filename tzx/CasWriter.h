#pragma once

#include "tzx/TZX_Class.h"
#include "tzx/TapeExport.h"

// The MSX CAS file of the tape: its #4B blocks of standard MSX framing (2 ZERO and 4 ONE pulses, one
// leading 0 bit, two trailing 1 bits, least significant bit first), each at an offset that is a
// multiple of 8 (zero bytes fill the gap) behind the 8-byte CAS block header. Timings are not kept:
// a CAS file holds bytes only, so 1200 and 2400 baud blocks both fit.
TapeExport exportCas(const TZX_Class& tape);

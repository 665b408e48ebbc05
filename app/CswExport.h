#pragma once

#include <string>

#include "tzx/TZX_Class.h"
#include "wav/WAV_Class.h"

// The CSW file of -csw (nothing when it is not given). Each returns the exit code: 0, or 1 after the
// error line for a file with nothing to write (no file is made then) or one that cannot be written;
// `failure` gets the text of that line.

// In the ripping mode: the pulse list the rippers read, at the recording's rate, the first pulse at
// the level the front end gave it.
int writeCswOfRecording(const WAV_Class& wav, std::string& failure);
// In the tape mode: the tape played as tsx2wav plays it, at kTapeCswRate; the player's warnings about
// damaged blocks are printed on the way.
int writeCswOfTape(const TZX_Class& tape, std::string& failure);

// The rate of the CSW file of a tape: that of tsx2wav's recordings.
constexpr uint32_t kTapeCswRate = 44100;

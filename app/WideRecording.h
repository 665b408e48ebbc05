#pragma once

#include <optional>
#include <string>

#include "app/Settings.h"
#include "wav/WAV_Class.h"

// The recording of -ch, through the wide reader: prints what the canonical load prints (the header
// lines of the file, a line end after them) or the error line. The recording holds the chosen signal
// as 8-bit mono samples of the file's rate, so a saved intermediate file is a plain 8-bit WAV.
std::optional<WAV_Class> loadWideRecording(const std::string& fileName, ChannelChoice channel);

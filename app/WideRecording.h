#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/Settings.h"
#include "wav/WAV_Class.h"
#include "wav/WavHeader.h"

// A recording as loaded for ripping: its samples, or the text of the error line that refused it (after
// what the reader printed before it on the same line); and the header as the file has it, once read,
// with the samples counted in it.
struct LoadedRecording {
    std::optional<WAV_Class> wav;
    std::string failure;
    std::optional<WavHeader> fileHeader;
    uint64_t samples = 0;
};

// The recording of -ch, through the wide reader: prints what the canonical load prints (the header
// lines of the file, a line end after them) or the error line. The recording holds the chosen signal
// as 8-bit mono samples of the file's rate, so a saved intermediate file is a plain 8-bit WAV.
LoadedRecording loadWideRecording(const std::string& fileName, ChannelChoice channel);

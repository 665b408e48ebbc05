#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/Settings.h"
#include "wav/SampleStream.h"
#include "wav/TemporaryCopy.h"
#include "wav/WAV_Class.h"
#include "wav/WavHeader.h"

// A recording as loaded for ripping: its samples, or the text of the error line that refused it (after
// what the reader printed before it on the same line); and the header as the file has it, once read,
// with the samples counted in it. For the front ends that read the samples again at the file's
// resolution, the stream that reads them, and the temporary copy of a recording that came through a
// pipe, which both the load and the stream read (it lives as long as the recording).
struct LoadedRecording {
    std::unique_ptr<TemporaryCopy> copy;
    std::optional<WAV_Class> wav;
    std::string failure;
    std::optional<WavHeader> fileHeader;
    uint64_t samples = 0;
    std::unique_ptr<SampleStream> fullResolution;
};

// The recording of -ch, through the wide reader: prints what the canonical load prints (the header
// lines of the file, a line end after them) or the error line. The recording holds the chosen signal
// as 8-bit mono samples of the file's rate, so a saved intermediate file is a plain 8-bit WAV; with
// `fullResolution`, `loaded.fullResolution` reads the same signal again from the file at its width.
void loadWideRecording(const std::string& fileName, ChannelChoice channel, bool fullResolution,
                       LoadedRecording& loaded);

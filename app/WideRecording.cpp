#include "app/WideRecording.h"

#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include "app/RunReport.h"
#include "wav/WavFileSamples.h"
#include "wav/WideWavReader.h"

namespace {

WavChannel wavChannelOf(ChannelChoice choice) {
    switch (choice) {
    case ChannelChoice::Right:
        return WavChannel::Right;
    case ChannelChoice::Mix:
        return WavChannel::Mix;
    default:
        return WavChannel::Left;
    }
}

} // namespace

void loadWideRecording(const std::string& fileName, ChannelChoice choice, bool fullResolution,
                       LoadedRecording& loaded) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        loaded.failure = printRunError(" Error loading WAV file...");
        return;
    }
    WideWavReader reader(in);
    if (reader.getStatus() == WideWavReader::Status::BadHeader) {
        const std::string readerMessage = "Bad WAV header...";
        std::cout << readerMessage;
        loaded.failure = printRunError(" Error loading WAV file...", readerMessage);
        return;
    }
    const WavChannel channel = wavChannelOf(choice);
    const bool readable = reader.getStatus() == WideWavReader::Status::Ready && reader.hasChannel(channel);
    std::vector<uint8_t> samples;
    if (readable) {
        samples = reader.readSamples(channel);
        // As with the canonical reader, a recording without samples is a load error.
        if (samples.empty()) {
            loaded.failure = printRunError(" Error loading WAV file...");
            return;
        }
    }
    loaded.fileHeader = reader.getFileHeader();
    loaded.samples = readable ? samples.size() : reader.getFrameCount();
    std::cout << "\n";
    reader.getFileHeader().printLines(loaded.samples);
    if (reader.getStatus() != WideWavReader::Status::Ready) {
        std::cout << "\n";
        loaded.failure = printRunError(
            " WAV file must be PCM 8/16/24/32 bits or float 32/64 bits with 1 to 8 channels...");
        return;
    }
    if (!readable) {
        std::cout << "\n";
        loaded.failure = printRunError(" WAV file has no right channel [use -ch left or -ch mix]...");
        return;
    }
    std::cout << "\n";
    const uint32_t rate = reader.getFileHeader().SamplesxSec;
    const auto count = static_cast<uint32_t>(samples.size());
    if (fullResolution) {
        PcmFrames frames = reader.framesOf(channel);
        frames.frameCount = samples.size();
        loaded.fullResolution = WavFileSamples::open(fileName, frames, rate);
    }
    loaded.wav = WAV_Class::fromOffsetBinary(WavHeader::pcmMono(rate, 8, count), std::move(samples));
}

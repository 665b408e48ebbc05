#include "app/WideRecording.h"

#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include "console/Console.h"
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

std::optional<WAV_Class> loadWideRecording(const std::string& fileName, ChannelChoice choice) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        Console::printErrorLine(" Error loading WAV file...");
        return std::nullopt;
    }
    WideWavReader reader(in);
    if (reader.getStatus() == WideWavReader::Status::BadHeader) {
        std::cout << "Bad WAV header...";
        Console::printErrorLine(" Error loading WAV file...");
        return std::nullopt;
    }
    const WavChannel channel = wavChannelOf(choice);
    const bool readable = reader.getStatus() == WideWavReader::Status::Ready && reader.hasChannel(channel);
    std::vector<uint8_t> samples;
    if (readable) {
        samples = reader.readSamples(channel);
        // As with the canonical reader, a recording without samples is a load error.
        if (samples.empty()) {
            Console::printErrorLine(" Error loading WAV file...");
            return std::nullopt;
        }
    }
    std::cout << "\n";
    reader.getFileHeader().printLines(readable ? samples.size() : reader.getFrameCount());
    if (reader.getStatus() != WideWavReader::Status::Ready) {
        std::cout << "\n";
        Console::printErrorLine(" WAV file must be PCM 8/16/24/32 bits or float 32/64 bits with 1 to 8 channels...");
        return std::nullopt;
    }
    if (!readable) {
        std::cout << "\n";
        Console::printErrorLine(" WAV file has no right channel [use -ch left or -ch mix]...");
        return std::nullopt;
    }
    std::cout << "\n";
    const uint32_t rate = reader.getFileHeader().SamplesxSec;
    const auto count = static_cast<uint32_t>(samples.size());
    return WAV_Class::fromOffsetBinary(WavHeader::pcmMono(rate, 8, count), std::move(samples));
}

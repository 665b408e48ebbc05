#include "app/WideRecording.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <streambuf>
#include <utility>
#include <vector>

#include "app/RunReport.h"
#include "wav/SoundFile.h"
#include "wav/WavFileSamples.h"
#include "wav/WideWavReader.h"

namespace {

// A stream that cannot seek (a pipe) read again from its start, once its first bytes have been read
// to tell the format: those bytes, then the rest of the stream.
class ReplayedStart : public std::streambuf {
public:
    ReplayedStart(const char* start, size_t size, std::streambuf& rest) : rest(rest) {
        std::memcpy(buffer, start, size);
        setg(buffer, buffer, buffer + size);
    }

protected:
    int_type underflow() override {
        const std::streamsize got = rest.sgetn(buffer, sizeof buffer);
        if (got <= 0)
            return traits_type::eof();
        setg(buffer, buffer, buffer + got);
        return traits_type::to_int_type(buffer[0]);
    }

private:
    std::streambuf& rest;
    char buffer[1 << 16];
};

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

// A file that is no RIFF WAV, through libsndfile: its header lines as libsndfile describes it, then the
// samples as the wide reader would make them, or the error line with libsndfile's reason.
void loadSoundFile(const std::string& fileName, const std::string& shownName, WavChannel channel,
                   bool fullResolution, LoadedRecording& loaded) {
    std::string reason;
    std::unique_ptr<SoundFile> file = SoundFile::open(fileName, reason);
    if (!file) {
        loaded.failure = printRunError(" Error loading audio file '" + shownName + "': " + reason);
        return;
    }
    const SoundFile::Format& format = file->format();
    std::vector<uint8_t> samples;
    const bool read = file->readSamples(channel, samples, reason, fullResolution);
    if (read && file->hasChannel(channel) && samples.empty()) {
        loaded.failure = printRunError(" Error loading audio file '" + shownName + "': it holds no samples.");
        return;
    }
    WavHeader header;
    header.Channels = format.channels;
    header.SamplesxSec = format.sampleRate;
    header.BitsxSample = format.bitsPerSample;
    loaded.fileHeader = header;
    loaded.samples = file->hasChannel(channel) ? samples.size() : format.frames;
    std::cout << "\n";
    format.printLines(loaded.samples);
    std::cout << "\n";
    if (!read) {
        loaded.failure = printRunError(" Error reading audio file '" + shownName + "': " + reason);
        return;
    }
    if (!file->hasChannel(channel)) {
        loaded.failure = printRunError(" Audio file has no right channel [use -ch left or -ch mix]...");
        return;
    }
    const uint32_t rate = format.sampleRate;
    const auto count = static_cast<uint32_t>(samples.size());
    if (fullResolution)
        loaded.fullResolution = file->samplesAtFullResolution(channel, samples.size());
    loaded.wav = WAV_Class::fromOffsetBinary(WavHeader::pcmMono(rate, 8, count), std::move(samples));
}

// A RIFF WAV file through the wide reader.
void loadWavFile(std::istream& in, const std::string& fileName, WavChannel channel, bool fullResolution,
                 LoadedRecording& loaded) {
    WideWavReader reader(in);
    if (reader.getStatus() == WideWavReader::Status::BadHeader) {
        const std::string readerMessage = "Bad WAV header...";
        std::cout << readerMessage;
        loaded.failure = printRunError(" Error loading WAV file...", readerMessage);
        return;
    }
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

} // namespace

void loadWideRecording(const std::string& fileName, ChannelChoice choice, bool fullResolution,
                       LoadedRecording& loaded) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        loaded.failure = printRunError(" Error loading WAV file...");
        return;
    }
    const WavChannel channel = wavChannelOf(choice);
    // The first bytes tell a RIFF WAV file from the others; a file that can seek is read again from its
    // start, a pipe gets them back in front of the rest.
    char start[WideWavReader::kSignatureBytes];
    in.read(start, sizeof start);
    const auto startSize = static_cast<size_t>(in.gcount());
    const bool riffWave = WideWavReader::isRiffWave(reinterpret_cast<const uint8_t*>(start), startSize);
    in.clear();
    const bool rewound = static_cast<bool>(in.seekg(0));
    in.clear();
    ReplayedStart replayed(start, startSize, *in.rdbuf());
    std::istream pipe(&replayed);
    std::istream& stream = rewound ? static_cast<std::istream&>(in) : pipe;
    if (riffWave) {
        loadWavFile(stream, fileName, channel, fullResolution, loaded);
        return;
    }
    // libsndfile reads files it can seek in: what comes through a pipe is copied to a file first.
    std::string readable = fileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
        loaded.copy = TemporaryCopy::of(stream);
        if (!loaded.copy || !loaded.copy->complete()) {
            loaded.failure = printRunError(" Error loading WAV file...");
            return;
        }
        readable = loaded.copy->fileName();
    }
    // A recording copied from a pipe is named as the user gave it.
    loadSoundFile(readable, settings.wavFileName.empty() ? fileName : settings.wavFileName, channel,
                  fullResolution, loaded);
}

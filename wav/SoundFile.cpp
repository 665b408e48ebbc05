#include "wav/SoundFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// Frames are decoded this many at a time.
constexpr sf_count_t kBlockFrames = 4096;
// A pulse position counts samples in 32 bits.
constexpr uint64_t kMaxFrames = std::numeric_limits<uint32_t>::max();
// What a declared length may reserve before the samples are there to show it (a header may lie).
constexpr uint64_t kMaxReservedFrames = uint64_t{1} << 27;
// The decoded signal goes to its temporary file this many samples at a time.
constexpr size_t kDecodedBlockSamples = size_t{1} << 18;
// A widened sample is full scale at 2^31.
constexpr float kWidenedToUnit = 1.0f / 2147483648.0f;

// Keeps standard error closed while it lives (and while any other one does): the MP3 decoder under
// libsndfile prints its notes on a damaged stream there, and the program writes nothing to it. The
// descriptor is shared by the whole process, so the first one in closes it and the last one out
// opens it again.
class QuietStandardError {
public:
    explicit QuietStandardError(bool wanted) : active(wanted) {
        if (!active)
            return;
        State& state = shared();
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.users++ == 0) {
            std::fflush(stderr);
            state.saved = ::dup(STDERR_FILENO);
            const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (nowhere >= 0) {
                ::dup2(nowhere, STDERR_FILENO);
                ::close(nowhere);
            }
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;
    ~QuietStandardError() {
        if (!active)
            return;
        State& state = shared();
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (--state.users == 0 && state.saved >= 0) {
            std::fflush(stderr);
            ::dup2(state.saved, STDERR_FILENO);
            ::close(state.saved);
            state.saved = -1;
        }
    }

private:
    struct State {
        std::mutex mutex;
        int users = 0;
        int saved = -1;
    };
    static State& shared() {
        static State state;
        return state;
    }
    bool active;
};

// Encodings whose frames libsndfile seeks to exactly: each frame stands on its own (PCM, float, the
// companded ones) or FLAC, whose seek lands on the frame. The others (the lossy codecs: Vorbis lands on
// a wrong frame now and then, MP3 decodes slightly other values after a seek; and the adaptive
// encodings, untried) are read once from the start.
bool seeksExactly(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

bool isFloatEncoding(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

uint16_t bitsOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

std::string formatName(SNDFILE* handle, int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(handle, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(format));
        return std::string("unknown (") + code + ")";
    }
    return info.name;
}

// The top byte as offset binary, the division truncated toward zero, as the WAV readers make it.
uint8_t topByte(int32_t value) {
    return static_cast<uint8_t>(value / (1 << 24) + 128);
}

float unitValue(double value) {
    return value != value ? 0.0f : static_cast<float>(value);
}

} // namespace

struct SoundFile::Decoder {
    Decoder(SNDFILE* handle, const SF_INFO& info)
        : handle(handle), channels(static_cast<unsigned>(info.channels)),
          floatEncoding(isFloatEncoding(info.format)), exactSeek(seeksExactly(info.format)),
          quietDecoder((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {}
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { sf_close(handle); }

    // Opens the file; none with libsndfile's reason.
    static std::unique_ptr<Decoder> open(const std::string& fileName, SF_INFO& info, std::string& reason) {
        const QuietStandardError quiet(true);
        info = SF_INFO{};
        SNDFILE* handle = sf_open(fileName.c_str(), SFM_READ, &info);
        if (handle == nullptr) {
            reason = sf_strerror(nullptr);
            return nullptr;
        }
        return std::make_unique<Decoder>(handle, info);
    }

    // Decodes up to `frames` frames from the current position into the block; the frames decoded.
    sf_count_t decode(sf_count_t frames) {
        const QuietStandardError quiet(quietDecoder);
        const size_t values = static_cast<size_t>(frames) * channels;
        sf_count_t got = 0;
        if (floatEncoding) {
            doubles.resize(values);
            got = sf_readf_double(handle, doubles.data(), frames);
        } else {
            ints.resize(values);
            got = sf_readf_int(handle, ints.data(), frames);
        }
        got = std::max<sf_count_t>(got, 0);
        position += static_cast<uint64_t>(got);
        return got;
    }

    // To the frame, exactly for an encoding that seeksExactly(); the others are only read from the start.
    bool seek(uint64_t frame) {
        if (frame == position)
            return true;
        const QuietStandardError quiet(quietDecoder);
        if (sf_seek(handle, static_cast<sf_count_t>(frame), SEEK_SET) < 0)
            return false;
        position = frame;
        return true;
    }

    // Sample `c` of frame `f` of the block, widened to 32 bits.
    int32_t widened(size_t f, unsigned c) const {
        const size_t i = f * channels + c;
        return floatEncoding ? PcmWidening::fromUnit(doubles[i]) : ints[i];
    }
    // The same as a fraction of full scale, as the WAV file's stream gives it.
    float unit(size_t f, unsigned c) const {
        const size_t i = f * channels + c;
        return floatEncoding ? unitValue(doubles[i]) : static_cast<float>(ints[i]) * kWidenedToUnit;
    }

    int32_t signalWidened(size_t f, WavChannel channel) const {
        if (channel == WavChannel::Mix && channels > 1) {
            int64_t sum = 0;
            for (unsigned c = 0; c < channels; ++c)
                sum += widened(f, c);
            return static_cast<int32_t>(sum / channels);
        }
        return widened(f, channel == WavChannel::Right ? 1 : 0);
    }
    float signalUnit(size_t f, WavChannel channel) const {
        if (channel == WavChannel::Mix && channels > 1) {
            double sum = 0;
            for (unsigned c = 0; c < channels; ++c)
                sum += unit(f, c);
            return static_cast<float>(sum / channels);
        }
        return unit(f, channel == WavChannel::Right ? 1 : 0);
    }

    std::string failure() const { return sf_strerror(handle); }
    bool failed() const { return sf_error(handle) != SF_ERR_NO_ERROR; }

    SNDFILE* handle;
    unsigned channels;
    bool floatEncoding;
    bool exactSeek;
    bool quietDecoder;
    uint64_t position = 0;
    std::vector<int32_t> ints;
    std::vector<double> doubles;
};

// The signal of an encoding that cannot seek exactly, as one decode from the start gave it: floats in a
// temporary file that has no name (it is unlinked as soon as it is made), so it goes with its
// descriptor however the program ends.
struct SoundFile::DecodedSignal {
    DecodedSignal(int descriptor, WavChannel channel) : descriptor(descriptor), channel(channel) {}
    DecodedSignal(const DecodedSignal&) = delete;
    DecodedSignal& operator=(const DecodedSignal&) = delete;
    ~DecodedSignal() { ::close(descriptor); }

    // A new file in the temporary folder; none with the reason.
    static std::shared_ptr<DecodedSignal> make(WavChannel channel, std::string& reason) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        std::string name =
            ((error ? std::filesystem::path("/tmp") : folder) / "casrip-decoded-XXXXXX").string();
        const int descriptor = ::mkstemp(name.data());
        if (descriptor < 0) {
            reason = "no temporary file for its decoded samples (" + std::string(std::strerror(errno)) + ").";
            return nullptr;
        }
        ::unlink(name.c_str());
        return std::make_shared<DecodedSignal>(descriptor, channel);
    }

    // Appends the buffered samples to the file; false with the reason when they could not be written.
    bool flush(std::string& reason) {
        const auto* bytes = reinterpret_cast<const char*>(buffer.data());
        size_t left = buffer.size() * sizeof(float);
        while (left > 0) {
            const ssize_t written = ::write(descriptor, bytes, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                reason = "cannot write its decoded samples to a temporary file (" +
                         std::string(written < 0 ? std::strerror(errno) : "nothing written") + ").";
                return false;
            }
            bytes += written;
            left -= static_cast<size_t>(written);
        }
        buffer.clear();
        return true;
    }

    // Samples from `first` on into `out`; those it cannot read are 0.
    void read(uint64_t first, std::span<float> out) const {
        auto* bytes = reinterpret_cast<char*>(out.data());
        const size_t wanted = out.size() * sizeof(float);
        size_t done = 0;
        while (done < wanted) {
            const ssize_t got = ::pread(descriptor, bytes + done, wanted - done,
                                        static_cast<off_t>(first * sizeof(float) + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(done / sizeof(float)), out.end(), 0.0f);
    }

    int descriptor;
    WavChannel channel;
    std::vector<float> buffer;
};

namespace {

// The stream of a signal kept in its temporary file.
class DecodedSamples : public SampleStream {
public:
    DecodedSamples(std::shared_ptr<const SoundFile::DecodedSignal> signal, uint32_t rate, uint64_t frames,
                   float step)
        : signal(std::move(signal)), rate(rate), frames(frames), step(step) {}

    uint32_t sampleRate() const override { return rate; }
    uint64_t sampleCount() const override { return frames; }
    float resolution() const override { return step; }

    void read(uint64_t first, std::span<float> out) const override {
        const uint64_t held = first < frames ? std::min<uint64_t>(frames - first, out.size()) : 0;
        signal->read(first, out.first(static_cast<size_t>(held)));
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(held), out.end(), 0.0f);
    }

private:
    std::shared_ptr<const SoundFile::DecodedSignal> signal;
    uint32_t rate;
    uint64_t frames;
    float step;
};

// The stream of the chosen signal of an encoding that seeks exactly: decoders opened as threads ask, each
// kept with the position its last read ended at, so that a pass walking forward gets the one that is already
// there.
class SoundFileSamples : public SampleStream {
public:
    SoundFileSamples(std::string fileName, WavChannel channel, uint32_t rate, uint64_t frames, float step,
                     std::unique_ptr<SoundFile::Decoder> first)
        : fileName(std::move(fileName)), channel(channel), rate(rate), frames(frames), step(step) {
        idle.push_back(std::move(first));
    }

    uint32_t sampleRate() const override { return rate; }
    uint64_t sampleCount() const override { return frames; }
    float resolution() const override { return step; }

    void read(uint64_t first, std::span<float> out) const override {
        std::unique_ptr<SoundFile::Decoder> decoder = take(first);
        const uint64_t held = first < frames ? std::min<uint64_t>(frames - first, out.size()) : 0;
        uint64_t done = 0;
        if (decoder && decoder->seek(first)) {
            while (done < held) {
                const auto want = static_cast<sf_count_t>(std::min<uint64_t>(held - done, kBlockFrames));
                const sf_count_t got = decoder->decode(want);
                for (sf_count_t f = 0; f < got; ++f)
                    out[done + static_cast<uint64_t>(f)] =
                        decoder->signalUnit(static_cast<size_t>(f), channel);
                done += static_cast<uint64_t>(got);
                if (got < want)
                    break;
            }
        }
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), 0.0f);
        giveBack(std::move(decoder));
    }

private:
    std::unique_ptr<SoundFile::Decoder> take(uint64_t first) const {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            auto found = std::find_if(idle.begin(), idle.end(),
                                      [first](const auto& decoder) { return decoder->position == first; });
            if (found == idle.end() && !idle.empty())
                found = idle.begin();
            if (found != idle.end()) {
                std::unique_ptr<SoundFile::Decoder> decoder = std::move(*found);
                idle.erase(found);
                return decoder;
            }
        }
        SF_INFO info;
        std::string reason;
        return SoundFile::Decoder::open(fileName, info, reason);
    }

    void giveBack(std::unique_ptr<SoundFile::Decoder> decoder) const {
        if (!decoder)
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        idle.push_back(std::move(decoder));
    }

    std::string fileName;
    WavChannel channel;
    uint32_t rate;
    uint64_t frames;
    float step;
    mutable std::mutex mutex;
    mutable std::vector<std::unique_ptr<SoundFile::Decoder>> idle;
};

} // namespace

void SoundFile::Format::printLines(uint64_t sampleCount) const {
    std::cout << std::dec;
    std::cout << "Format:       " << container << "\n";
    std::cout << "Encoding:     " << encoding << "\n";
    std::cout << "Channels:     ";
    if (channels == 1)
        std::cout << "mono\n";
    else if (channels == 2)
        std::cout << "stereo\n";
    else
        std::cout << channels << "\n";
    std::cout << "SamplesxSec:  " << sampleRate << " Hz\n";
    std::cout << "DATA Size:    " << sampleCount << "\n";
}

SoundFile::SoundFile(std::string fileName, std::unique_ptr<Decoder> decoder, Format description)
    : fileName(std::move(fileName)), decoder(std::move(decoder)), description(std::move(description)) {}

SoundFile::~SoundFile() = default;

std::unique_ptr<SoundFile> SoundFile::open(const std::string& fileName, std::string& reason) {
    SF_INFO info;
    std::unique_ptr<Decoder> decoder = Decoder::open(fileName, info, reason);
    if (!decoder)
        return nullptr;
    // libsndfile refuses what it cannot describe, but a rate or a channel count out of range would
    // make every later step divide by zero or overflow.
    if (info.channels < 1 || info.channels > std::numeric_limits<uint16_t>::max() || info.samplerate < 1) {
        reason = "the file has " + std::to_string(info.channels) + " channels at " +
                 std::to_string(info.samplerate) + " Hz.";
        return nullptr;
    }
    Format format;
    format.container = formatName(decoder->handle, info.format & SF_FORMAT_TYPEMASK);
    format.encoding = formatName(decoder->handle, info.format & SF_FORMAT_SUBMASK);
    format.channels = static_cast<uint16_t>(info.channels);
    format.sampleRate = static_cast<uint32_t>(info.samplerate);
    format.bitsPerSample = bitsOf(info.format);
    format.frames = static_cast<uint64_t>(std::max<sf_count_t>(info.frames, 0));
    return std::unique_ptr<SoundFile>(new SoundFile(fileName, std::move(decoder), std::move(format)));
}

bool SoundFile::hasChannel(WavChannel channel) const {
    return channel != WavChannel::Right || description.channels >= 2;
}

bool SoundFile::readSamples(WavChannel channel, std::vector<uint8_t>& samples, std::string& reason,
                            bool keepFullResolution) {
    samples.clear();
    decoded.reset();
    if (!hasChannel(channel))
        return true;
    if (!decoder->seek(0)) {
        reason = decoder->failure();
        return false;
    }
    std::shared_ptr<DecodedSignal> kept;
    if (keepFullResolution && !decoder->exactSeek) {
        kept = DecodedSignal::make(channel, reason);
        if (!kept)
            return false;
        kept->buffer.reserve(kDecodedBlockSamples + static_cast<size_t>(kBlockFrames));
    }
    samples.reserve(static_cast<size_t>(std::min(description.frames, kMaxReservedFrames)));
    for (;;) {
        const sf_count_t got = decoder->decode(kBlockFrames);
        if (samples.size() + static_cast<uint64_t>(got) > kMaxFrames) {
            reason = "it holds more than " + std::to_string(kMaxFrames) + " samples.";
            return false;
        }
        for (sf_count_t f = 0; f < got; ++f)
            samples.push_back(topByte(decoder->signalWidened(static_cast<size_t>(f), channel)));
        if (kept) {
            for (sf_count_t f = 0; f < got; ++f)
                kept->buffer.push_back(decoder->signalUnit(static_cast<size_t>(f), channel));
            if ((kept->buffer.size() >= kDecodedBlockSamples || got < kBlockFrames) && !kept->flush(reason))
                return false;
        }
        if (got < kBlockFrames)
            break;
    }
    decoded = std::move(kept);
    if (decoder->failed()) {
        reason = decoder->failure();
        return false;
    }
    return true;
}

std::unique_ptr<SampleStream> SoundFile::samplesAtFullResolution(WavChannel channel,
                                                                 uint64_t frameCount) const {
    // Integer samples step by one in their least bit; float and lossy encodings have no step.
    const uint16_t bits = description.bitsPerSample;
    const float step = decoder->floatEncoding || bits == 0 ? 0.0f : std::ldexp(1.0f, 1 - bits);
    if (!decoder->exactSeek) {
        if (!decoded || decoded->channel != channel)
            return nullptr;
        return std::make_unique<DecodedSamples>(decoded, description.sampleRate, frameCount, step);
    }
    SF_INFO info;
    std::string reason;
    std::unique_ptr<Decoder> first = Decoder::open(fileName, info, reason);
    if (!first || !hasChannel(channel))
        return nullptr;
    return std::make_unique<SoundFileSamples>(fileName, channel, description.sampleRate, frameCount, step,
                                              std::move(first));
}

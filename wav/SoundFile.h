#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wav/PcmFrames.h"
#include "wav/SampleStream.h"

// A recording in an audio file other than RIFF WAV (FLAC, Ogg Vorbis and Opus, MP3, AIFF, CAF, W64, RF64
// and whatever else libsndfile reads), read through libsndfile; the one place in the program that uses
// it. The chosen signal comes out as the wide reader makes it of a WAV file of the same samples: PCM
// and the other integer encodings widened to 32 bits with their most significant bit on top, float
// encodings (float and double files, and the lossy codecs, which libsndfile decodes to float) scaled
// from full scale and clipped; the mean of the channels taken of the widened values.
//
// libsndfile and the decoders under it print nothing: a damaged MP3 stream's notes from the decoder
// are kept off standard error while the file is read.
class SoundFile {
public:
    // The file as libsndfile describes it.
    struct Format {
        std::string container; // the major format, "FLAC (Free Lossless Audio Codec)"
        std::string encoding;  // the subformat, "Signed 24 bit PCM", "Vorbis"
        uint16_t channels = 0;
        uint32_t sampleRate = 0;
        // Bits of an integer or float sample, 0 for an encoding that has no fixed width (the lossy
        // codecs, ADPCM).
        uint16_t bitsPerSample = 0;
        uint64_t frames = 0; // as the file declares them

        // The header lines, in the layout of the WAV header's: the container, the encoding, the
        // channels, the rate and, last, `sampleCount`, the samples read.
        void printLines(uint64_t sampleCount) const;
    };

    // The file opened; none when libsndfile refuses it, with its reason in `reason` (sf_strerror).
    static std::unique_ptr<SoundFile> open(const std::string& fileName, std::string& reason);
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile();

    const Format& format() const { return description; }
    // Right needs a second channel.
    bool hasChannel(WavChannel channel) const;

    // Reads every frame and reduces each to one offset-binary byte of the chosen signal, block by block,
    // into `samples`. False, with libsndfile's reason, when decoding fails on the way (a file cut short,
    // a damaged stream) or the recording has more samples than a pulse position can count (2^32 - 1);
    // the samples up to there are kept. Throws std::bad_alloc when the samples do not fit in memory.
    // With `keepFullResolution`, an encoding whose decoder cannot seek to the exact frame (the lossy
    // codecs) also has the signal at full resolution written, as it is decoded, into a temporary file
    // for samplesAtFullResolution(); false with the reason when that file cannot be made or written.
    bool readSamples(WavChannel channel, std::vector<uint8_t>& samples, std::string& reason,
                     bool keepFullResolution = false);

    // The same signal at full resolution, `frameCount` samples of it. An encoding that seeks to the
    // exact frame (PCM, float, FLAC) is read again from the file on every read(): each thread that
    // reads gets a decoder of its own, which goes on from where its last read ended, so a pass that
    // walks forward decodes the file once and seeks only where it jumps; the file must stay as it was
    // while the stream reads it. Any other (the lossy codecs, whose decoders land on another frame or
    // decode other values after a seek) is read from the temporary file of readSamples(), 4 bytes a
    // sample on disk and none in memory, removed with the stream. None when the file cannot be opened
    // again, or its signal was not kept for this channel.
    std::unique_ptr<SampleStream> samplesAtFullResolution(WavChannel channel, uint64_t frameCount) const;

    // How one file is read: libsndfile's handle and what its encoding asks of the conversion.
    struct Decoder;
    // The signal of an encoding that cannot seek exactly, kept as it was decoded.
    struct DecodedSignal;

private:
    SoundFile(std::string fileName, std::unique_ptr<Decoder> decoder, Format description);

    std::string fileName;
    std::unique_ptr<Decoder> decoder;
    Format description;
    // The signal readSamples() kept for the stream of an encoding that cannot seek exactly.
    std::shared_ptr<DecodedSignal> decoded;
};

#pragma once

#include <cstdint>
#include <istream>
#include <vector>

#include "wav/PcmFrames.h"
#include "wav/WavHeader.h"

// The reader behind -ch, beside the canonical one: RIFF/WAVE files of 1 to 8 channels with PCM
// samples of 8, 16, 24 or 32 bits or IEEE float samples of 32 or 64 bits, described by a "fmt " chunk
// of 16, 18 or 40 bytes (the 40-byte WAVE_FORMAT_EXTENSIBLE with a PCM or float subformat), with any
// other chunks skipped on the way to "data". The chosen signal comes out as the offset-binary bytes
// the canonical reader makes of a 16-bit file: the top byte of each sample, the division truncated
// toward zero (float samples are scaled to the integer range and clipped first).
//
// Nothing in the file is trusted beyond what the file holds: a size past its end (a streaming
// recorder writes 0xFFFFFFFF) counts only the bytes there are, the format is checked before anything
// is allocated, and the samples are reduced block by block as they are read.
class WideWavReader {
public:
    enum class Status : uint8_t {
        Ready,             // the samples can be read
        BadHeader,         // not RIFF/WAVE, or no "fmt " chunk of at least 16 bytes before "data"
        UnsupportedFormat, // the header is known, but its samples are none this reader takes
    };

    // Bytes a file starts with to be read as RIFF/WAVE: "RIFF", the chunk size and "WAVE".
    static constexpr size_t kSignatureBytes = 12;
    // Whether the first bytes of a file (as many as it holds, up to kSignatureBytes) are those of a
    // RIFF/WAVE file, which this reader takes (or refuses as a bad header); other files are for a
    // reader of other formats.
    static bool isRiffWave(const uint8_t* bytes, size_t size);

    // Reads the chunks up to the first sample; the stream is then positioned there.
    explicit WideWavReader(std::istream& in);
    WideWavReader(const WideWavReader&) = delete;
    WideWavReader& operator=(const WideWavReader&) = delete;

    Status getStatus() const { return status; }
    // The file's own values for the header lines: the RIFF chunk, the fields of its "fmt " chunk (its
    // size as FmtSize) and the size the "data" chunk declares.
    const WavHeader& getFileHeader() const { return fileHeader; }
    // Frames (one sample of every channel) in the data chunk, as far as the file holds them; for a
    // stream that cannot seek, as far as the chunk declares.
    uint64_t getFrameCount() const { return frameCount; }
    // Right needs a second channel.
    bool hasChannel(WavChannel channel) const;
    // Where the frames lie in the file and how they are coded, for reading the chosen signal again
    // (WavFileSamples); the frame count as getFrameCount(). Only when the status is Ready.
    PcmFrames framesOf(WavChannel channel) const;

    // Reads the frames and reduces each to one offset-binary byte of the chosen signal. Empty when the
    // status is not Ready or the channel is missing; throws std::bad_alloc when the samples do not fit
    // in memory.
    std::vector<uint8_t> readSamples(WavChannel channel);

private:
    bool readChunks();
    bool isSupported() const;

    std::istream& in;
    Status status = Status::BadHeader;
    WavHeader fileHeader;
    uint8_t fmtBytes[40] = {};
    uint16_t sampleFormat = 0; // 1 PCM, 3 float: the tag, or the subformat of an extensible file
    uint64_t dataOffset = 0;   // of the first frame, where the stream can tell its position
    uint64_t frameCount = 0;
    bool sizeKnown = false; // the frame count is what the file holds, not only what it declares
};

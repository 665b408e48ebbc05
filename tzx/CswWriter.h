#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Writes a CSW 2.0 file, Z-RLE compressed: each pulse is coded as RLE and deflated as it comes, so a
// recording of many pulses needs no list of them beside the compressed bytes.
class CswWriter {
public:
    // The name written into the header's application field.
    static constexpr const char* kApplication = "casRIP";

    explicit CswWriter(uint32_t sampleRate, bool firstPulseHigh = false);
    CswWriter(const CswWriter&) = delete;
    CswWriter& operator=(const CswWriter&) = delete;
    ~CswWriter();

    // A pulse of this many samples (at least 1).
    void addPulse(uint32_t lengthSamples);
    uint64_t pulseCount() const { return pulses; }
    // The level of the first pulse, which may be known only once it has come.
    void setFirstPulseHigh(bool high) { firstPulseHigh = high; }

    // The bytes of the whole file: the header, then the compressed pulses. Ends the writer.
    std::vector<uint8_t> finish();

private:
    struct Deflater;
    void flushRle(bool last);

    uint32_t sampleRate;
    bool firstPulseHigh;
    uint64_t pulses = 0;
    std::vector<uint8_t> rle;
    std::vector<uint8_t> compressed;
    std::unique_ptr<Deflater> deflater;
};

// Finishes the writer and writes the file through the safe file output: an existing file stays intact
// when the write fails. False when it could not be written.
bool writeCswFile(CswWriter& writer, const std::string& fileName);

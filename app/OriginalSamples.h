#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "wav/WavHeader.h"

// The samples of the recording read again from its file, as fractions of full scale, for the pictures
// of a rip's page: the front ends overwrite the samples in memory with their level decision. Through
// the canonical reader a stretch is read where it lies (8- or 16-bit mono from offset 44); through the
// wide reader (-ch) the signal of the chosen channel is read once, at the 8 bits the rip took of it.
class OriginalSamples {
public:
    OriginalSamples(std::string fileName, ChannelChoice channel, const WavHeader& header);

    // Fills `out` with the samples from `first` on; those the file does not hold are 0.
    void read(uint64_t first, std::span<float> out);

private:
    std::string fileName;
    ChannelChoice channel;
    uint16_t bitsPerSample;
    bool wideRead = false;
    std::vector<uint8_t> wideSamples;
};

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "decode/DecoderConditioning.h"
#include "decode/DecoderGrammar.h"

// Finds the families whose pilot tone shows in a piece: blocks whose autocorrelation dips first, and
// deeply, at the pulse length of that family's pilot, in at least half of 200 ms. Only those
// families need be decoded there; a piece without a recognisable pilot gives the empty set.
class PilotFamilies {
public:
    PilotFamilies(const DecoderConditioning& conditioning, const DecoderConditioning::Piece& piece,
                  uint32_t sampleRate);

    // The signal of the piece around its centre (or its moving mean), stretch by stretch in order.
    void add(std::span<const float> centred);
    // The families found, once the whole piece has been added.
    FamilySet found();

private:
    struct LagRange {
        uint32_t lo;
        uint32_t hi;
    };
    void examineBlock(const float* x, uint64_t available, uint64_t length);
    int blockFamily(const float* x, uint64_t available, uint64_t length, double share) const;

    const DecoderConditioning& conditioning;
    std::array<LagRange, kSignalFamilyCount> ranges{};
    uint32_t longestLag = 1;
    // The samples from the start of the next block to examine.
    std::vector<float> pending;
    uint64_t nextBlockStart;
    FamilySet families = 0;
    // The family of each of the last blocks (-1: none) and how often each family is among them.
    std::deque<int> recent;
    std::array<int, kSignalFamilyCount> seen{};
};

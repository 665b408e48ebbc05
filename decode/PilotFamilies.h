#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "decode/BurstSurvey.h"
#include "decode/DecoderGrammar.h"

// Finds the families whose pilot tone shows in a burst: blocks whose autocorrelation dips first, and
// deeply, at the pulse length of that family's pilot, in at least half of 200 ms. Only those
// families need be decoded there; a burst without a recognisable pilot gives the empty set.
class PilotFamilies {
public:
    PilotFamilies(const BurstSurvey& survey, const BurstSurvey::Burst& burst);

    // The signal of the burst around its centre (or its moving mean), window by window in order.
    void add(std::span<const float> centred);
    // The families found, once the whole burst has been added.
    FamilySet found();

private:
    // The lags, in samples, at which the autocorrelation of a family's pilot dips.
    struct LagRange {
        uint32_t minSamples;
        uint32_t maxSamples;
    };
    void examineBlock(const float* x, uint64_t available, uint64_t length);
    int blockFamily(const float* x, uint64_t available, uint64_t length, double share) const;

    const BurstSurvey& survey;
    std::array<LagRange, kSignalFamilyCount> ranges{};
    uint32_t longestLagSamples = 1;
    // The samples from the start of the next block to examine.
    std::vector<float> pending;
    uint64_t nextBlockStart;
    FamilySet families = 0;
    // The family of each of the last blocks (-1: none) and how often each family is among them.
    std::deque<int> recent;
    std::array<int, kSignalFamilyCount> seen{};
};

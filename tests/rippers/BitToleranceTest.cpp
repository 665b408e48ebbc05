// The KCS bit tolerance in its forms: the ranges of whole lengths that matchBit asks once a rate has
// settled must give the answers of the single-precision tests, at every rate a pilot tone can
// measure and for every length.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "rippers/BitTolerance.h"
#include "rippers/KcsBitMatcher.h"
#include "tzx/KcsFraming.h"

using Rippers::BitTolerance;
using Rippers::KcsBitMatcher;
using Rippers::LengthRange;

namespace {

const uint32_t kSampleRates[] = {11025, 22050, 44100, 48000, 96000};

// The rates a pilot scan can measure: its pulses are 1 to 50 samples long on average.
uint32_t slowestBaud(uint32_t sampleRate) {
    return sampleRate / 200;
}
uint32_t fastestBaud(uint32_t sampleRate) {
    return sampleRate / 4;
}

TEST(BitTolerance, RangesHoldExactlyTheLengthsThatPassTheTests) {
    const std::span<const uint32_t> noPulses;
    for (uint32_t sampleRate : kSampleRates) {
        uint32_t baudRate = 0;
        const KcsBitMatcher bits(noPulses, baudRate, sampleRate, KcsFraming::msx());
        for (baudRate = slowestBaud(sampleRate); baudRate <= fastestBaud(sampleRate); ++baudRate) {
            for (uint8_t value = 0; value <= 1; ++value) {
                const auto where = [&](const char* test, uint64_t length) {
                    return ::testing::Message() << sampleRate << " Hz, " << baudRate << " baud, value "
                                                << int{value} << ", " << test << " " << length;
                };
                // Lengths (and sums) up to well past the furthest that can pass.
                const BitTolerance edges = bits.tolerance(value);
                const BitTolerance::Ranges edgeRanges = edges.ranges();
                for (uint64_t length = 0; length < static_cast<uint64_t>(2.0f * edges.expected) + 4;
                     ++length) {
                    ASSERT_EQ(edgeRanges.edge.contains(length), edges.edgeFits(length))
                        << where("edge", length);
                    ASSERT_EQ(edgeRanges.inner.contains(length), edges.innerFits(length))
                        << where("inner", length);
                }
                for (uint32_t pulses : {1, 2, 3, 4, 8, 16}) {
                    const BitTolerance bit(bits.bitPulseSamples(value), value, pulses);
                    const LengthRange sums = bit.ranges().sum;
                    for (uint64_t sum = 0; sum < static_cast<uint64_t>(2.0f * bit.nominalSum) + 4; ++sum)
                        ASSERT_EQ(sums.contains(sum), bit.sumFits(sum))
                            << where("sum", sum) << " of " << pulses;
                }
            }
        }
    }
}

TEST(BitTolerance, MatchBitGivesTheSameAnswersBeforeAndAfterItsRangesAreBuilt) {
    // Random pulses of 1 to 60 samples: a matcher asked for the first time at a rate computes the
    // tests in single precision, one asked many times asks its ranges.
    std::mt19937 random(5);
    std::vector<uint32_t> lengths(4000);
    for (uint32_t& length : lengths)
        length = std::uniform_int_distribution<uint32_t>(1, 60)(random);
    const std::span<const uint32_t> pulses(lengths);
    for (uint32_t sampleRate : kSampleRates) {
        for (const KcsFraming& framing : {KcsFraming::msx(), *KcsFraming::named("svi")}) {
            for (uint32_t baud : {slowestBaud(sampleRate), sampleRate / 40, 1200u, 2400u, sampleRate / 8}) {
                uint32_t settledRate = baud;
                const KcsBitMatcher settled(pulses, settledRate, sampleRate, framing);
                for (int ask = 0; ask < 32; ++ask)
                    settled.matchBit(0, 0);
                for (uint64_t k = 0; k < lengths.size(); ++k) {
                    for (uint8_t value = 0; value <= 1; ++value) {
                        uint32_t freshRate = baud;
                        const KcsBitMatcher fresh(pulses, freshRate, sampleRate, framing);
                        ASSERT_EQ(settled.matchBit(k, value), fresh.matchBit(k, value))
                            << sampleRate << " Hz, " << baud << " baud, pulse " << k << ", value "
                            << int{value};
                    }
                }
            }
        }
    }
}

} // namespace

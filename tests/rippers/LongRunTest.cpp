// Long runs of similar pulses that a detector scans and declines: what it keeps from one scan for the
// starts after it must give the same answers as a fresh scan from every one of those starts.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rippers/B10_Standard_Ripper.h"
#include "rippers/B11_Turbo_Ripper.h"
#include "rippers/B12_PureTone_Ripper.h"
#include "rippers/MSX4B_Ripper.h"
#include "tests/rippers/RipperFixture.h"
#include "tests/support/CoutCapture.h"

using Rippers::B10_Standard_Ripper;
using Rippers::B11_Turbo_Ripper;
using Rippers::B12_PureTone_Ripper;
using Rippers::MSX4B_Ripper;
using rippers_test::position;
using rippers_test::Recording;
using test_support::CoutCapture;
using test_support::SignalBuilder;

namespace {

struct LongRun {
    std::string what;
    std::vector<uint32_t> lengths;
};

std::vector<uint32_t> tone(uint32_t length, uint32_t count) {
    return std::vector<uint32_t>(count, length);
}

void append(std::vector<uint32_t>& to, const std::vector<uint32_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Tones of the lengths that matter to each detector (an MSX pilot, a pulse sequence, a ZX pilot and the
// edges of its tolerance), exact and with jitter and glitches, ending at the end of the recording or in
// what might end a tone, a pilot or a block: a silence, a pulse just over 50 samples, two bit-like
// pulses, data, drift.
std::vector<LongRun> runs() {
    std::mt19937 random(11);
    const auto jittered = [&random](uint32_t length, int jitter, uint32_t count) {
        std::vector<uint32_t> lengths;
        for (uint32_t i = 0; i < count; ++i)
            lengths.push_back(static_cast<uint32_t>(
                static_cast<int>(length) + std::uniform_int_distribution<int>(-jitter, jitter)(random)));
        return lengths;
    };
    std::vector<LongRun> all;
    for (uint32_t length : {9u, 18u, 24u, 27u, 30u, 31u}) {
        all.push_back({"tone of " + std::to_string(length) + " to the end", tone(length, 12000)});
        LongRun silence{"tone of " + std::to_string(length) + " and a silence", tone(length, 12000)};
        append(silence.lengths, {3000, 9, 9, 9});
        all.push_back(silence);
        all.push_back({"tone of " + std::to_string(length) + " with jitter", jittered(length, 2, 12000)});
    }
    LongRun glitches{"tone of 18 with glitches", jittered(18, 1, 12000)};
    for (size_t i = 500; i < glitches.lengths.size(); i += 1777)
        glitches.lengths[i] = 2;
    all.push_back(glitches);
    LongRun longPulse{"tone of 18 into a pulse of 51", tone(18, 12000)};
    append(longPulse.lengths, {51, 36, 36});
    append(longPulse.lengths, tone(18, 3000));
    all.push_back(longPulse);
    LongRun zeroBits{"MSX pilot with ZERO-like pairs", tone(9, 12000)};
    for (size_t i = 3000; i + 1 < zeroBits.lengths.size(); i += 2501)
        zeroBits.lengths[i] = zeroBits.lengths[i + 1] = 18;
    all.push_back(zeroBits);
    LongRun data{"tone of 27 into data", tone(27, 12000)};
    append(data.lengths, {8, 9});
    for (int i = 0; i < 400; ++i)
        append(data.lengths, i % 3 ? std::vector<uint32_t>{10, 10} : std::vector<uint32_t>{21, 21});
    append(data.lengths, {2000, 27, 27});
    all.push_back(data);
    LongRun drift{"tone drifting from 16 to 20 and back", {}};
    for (uint32_t i = 0; i < 16000; ++i)
        drift.lengths.push_back(16 + (i / 1000 % 8 < 4 ? i / 1000 % 8 : 8 - i / 1000 % 8));
    all.push_back(drift);
    // The average of a scan from an early start and from a later one differ, and so may their rates:
    // a bit that fits after the pilot at one rate and not at the other.
    LongRun twoRates{"two tones before a long pulse", tone(19, 8000)};
    append(twoRates.lengths, tone(21, 6000));
    append(twoRates.lengths, {90, 12, 21, 21});
    all.push_back(twoRates);
    // A ramp towards the ZX pilot length: the whole of it is too short on average, its end is not.
    LongRun ramp{"ramp from 20 to 27 samples", {}};
    for (uint32_t i = 0; i < 8000; ++i)
        ramp.lengths.push_back(20 + i * 8 / 8000);
    all.push_back(ramp);
    // A pulse just short of five means of the whole tone, and five means of the pulses right before it.
    LongRun endPulse{"tone with a pulse of 89 after a few shorter pulses", tone(18, 6120)};
    append(endPulse.lengths, tone(17, 60));
    endPulse.lengths.push_back(89);
    append(endPulse.lengths, tone(18, 6000));
    all.push_back(endPulse);
    // Runs of tones of random lengths and jitter, with what may end a tone, a pilot or a block between
    // them: long pulses, bit-like pairs, MSX-like frames at the tone's rate, glitches.
    for (int r = 0; r < 24; ++r) {
        LongRun mixed{"mixed run " + std::to_string(r), {}};
        const auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        while (mixed.lengths.size() < 14000) {
            const auto length = static_cast<uint32_t>(pick(5, 48));
            append(mixed.lengths,
                   jittered(length, pick(0, 3) == 0 ? 1 : 0, static_cast<uint32_t>(pick(200, 5000))));
            switch (pick(0, 6)) {
            case 0:
                append(mixed.lengths,
                       {static_cast<uint32_t>(pick(51, 120)), static_cast<uint32_t>(pick(2, 60))});
                break;
            case 1:
                append(mixed.lengths, {2 * length, 2 * length});
                break;
            case 2:
                // A start bit, eight data bits and two stop bits.
                append(mixed.lengths, {2 * length, 2 * length});
                for (int b = 0; b < 8; ++b)
                    append(mixed.lengths, pick(0, 1) ? tone(length, 4) : tone(2 * length, 2));
                append(mixed.lengths, tone(length, 8));
                break;
            case 3:
                mixed.lengths.push_back(2);
                break;
            case 4:
                append(mixed.lengths, {3000, length, length});
                break;
            default:
                break;
            }
        }
        all.push_back(mixed);
    }
    return all;
}

// Starts in the order the driver meets them: one pulse sequence block (255 pulses) apart, with a few
// in between.
std::vector<uint64_t> starts(uint64_t pulses) {
    std::vector<uint64_t> all;
    for (uint64_t k = 0; k < pulses; k += 255) {
        all.push_back(k);
        if (k % 1020 == 0 && k + 7 < pulses)
            all.push_back(k + 7);
    }
    return all;
}

void moveTo(uint64_t k, WAV_Class::BlockRipper& ripper) {
    while (position() < k)
        ripper.nextPulse();
}

} // namespace

TEST(LongRun, DetectorsAnswerEveryLaterStartAsAFreshScanWould) {
    const bool interactive = WAV_Class::BlockRipper::isInteractive();
    WAV_Class::BlockRipper::setInteractive(false);
    for (const LongRun& run : runs()) {
        SCOPED_TRACE(run.what);
        Recording rec(SignalBuilder(44100).pulses(run.lengths));
        MSX4B_Ripper msx(rec.wav, 2, 4, 0, 1, 1, 2, 0);
        B12_PureTone_Ripper pureTone(rec.wav);
        B10_Standard_Ripper standard(rec.wav);
        B10_Standard_Ripper standardBlocks(rec.wav);
        for (uint64_t k : starts(msx.pulseCount())) {
            SCOPED_TRACE(k);
            const auto k32 = static_cast<uint32_t>(k);
            MSX4B_Ripper freshMsx(rec.wav, 2, 4, 0, 1, 1, 2, 0);
            EXPECT_EQ(msx.detectPilot(k32), freshMsx.detectPilot(k32));
            B12_PureTone_Ripper freshTone(rec.wav);
            const uint32_t tonePulses = pureTone.detectTone(k32);
            EXPECT_EQ(tonePulses, freshTone.detectTone(k32));
            B10_Standard_Ripper freshStandard(rec.wav);
            const uint32_t pilotPulses = standard.detectPilot(k32);
            ASSERT_EQ(pilotPulses, freshStandard.detectPilot(k32));
            if (pilotPulses != 0) {
                EXPECT_EQ(standard.getSpeed(), freshStandard.getSpeed());
            }

            // ripBlock, with what it prints and where it leaves the position.
            B10_Standard_Ripper freshBlocks(rec.wav);
            moveTo(k, freshBlocks);
            std::string freshText;
            bool freshRipped = false;
            {
                CoutCapture out;
                freshRipped = freshBlocks.ripBlock();
                freshText = out.text();
            }
            const uint64_t freshEnd = position();
            delete freshBlocks.getBlock();
            B10_Standard_Ripper reset(rec.wav);
            moveTo(k, reset);
            CoutCapture out;
            EXPECT_EQ(standardBlocks.ripBlock(), freshRipped);
            EXPECT_EQ(out.text(), freshText);
            EXPECT_EQ(position(), freshEnd);
            delete standardBlocks.getBlock();
        }
    }
    WAV_Class::BlockRipper::setInteractive(interactive);
}

// The turbo ripper's tone may not be longer than a #11 block's pilot count holds; what it proves about
// a tone too long for that must agree with a fresh scan, on the runs above and on tones longer than
// that, steady, with jitter, and before syncs and data.
TEST(LongRun, TurboMeasureAnswersEveryLaterStartAsAFreshScanWould) {
    std::vector<LongRun> all = runs();
    constexpr uint32_t kLong = B11_Turbo_Ripper::kMaxPilotPulses + 5000;
    all.push_back({"tone of 20 past the longest pilot", tone(20, kLong)});
    LongRun jitter{"tone of 23 and 24 past the longest pilot, into syncs and data", {}};
    for (uint32_t i = 0; i < kLong; ++i)
        jitter.lengths.push_back(i % 3 ? 23 : 24);
    append(jitter.lengths, {6, 7});
    for (int i = 0; i < 300; ++i)
        append(jitter.lengths, i % 3 ? std::vector<uint32_t>{8, 8} : std::vector<uint32_t>{15, 15});
    append(jitter.lengths, {3000, 20, 20});
    all.push_back(jitter);
    LongRun drift{"tone of 20 past the longest pilot with a drift", tone(20, kLong)};
    drift.lengths[40000] = drift.lengths[40001] = 30;
    all.push_back(drift);
    for (const LongRun& run : all) {
        SCOPED_TRACE(run.what);
        Recording rec(SignalBuilder(44100).pulses(run.lengths));
        B11_Turbo_Ripper turbo(rec.wav);
        for (uint64_t k : starts(turbo.pulseCount())) {
            SCOPED_TRACE(k);
            B11_Turbo_Ripper fresh(rec.wav);
            const auto measured = turbo.measure(k);
            const auto expected = fresh.measure(k);
            ASSERT_EQ(measured.has_value(), expected.has_value());
            if (expected) {
                EXPECT_EQ(measured->pilotPulses, expected->pilotPulses);
                EXPECT_EQ(measured->pilotTStates, expected->pilotTStates);
                EXPECT_EQ(measured->zeroTStates, expected->zeroTStates);
                EXPECT_EQ(measured->oneTStates, expected->oneTStates);
            }
        }
    }
}

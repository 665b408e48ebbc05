#pragma once

#include <cstdint>

namespace Rippers {

// How far the pulses of a block of the ZX Spectrum ROM's scheme (a pilot tone, two syncs, bits of two
// equal pulses) may lie from their expected lengths. The standard speed ripper and the turbo ripper
// read the same scheme and judge it by these same shares; all are single precision, as the tests that
// use them compute, since the blocks ripped depend on it.
struct StandardTolerance {
    // Shares fixed by the output: the syncs within a fifth of their length (their sum within 15 %, or
    // 30 % after a pilot of the ROM's own length), every bit pulse within 15 %; the pilot tone ends at a
    // pulse of at most 0.55 of its length or where its last three pulses drift by half a pulse from its
    // mean, and holds at least 100 pulses.
    static constexpr float kSyncShare = 0.2f;
    static constexpr float kSyncSumShare = 0.15f;
    static constexpr float kRomPilotSyncSumShare = 0.3f;
    static constexpr float kBitShare = 0.15f;
    static constexpr float kSyncPulseShare = 0.55f;
    static constexpr float kDriftShare = 0.5f;
    static constexpr uint32_t kMinPilotPulses = 100;
    // A block of the scheme has the ROM's bits without a second look when its measured ZERO and ONE
    // pulses lie within this share of the ROM's at its pilot's speed, a third of the bit tolerance.
    static constexpr float kRomBitsShare = 0.05f;
    // The pilot's mean may lie this share from the ROM's pilot pulse: 10 %, or what -speed sets.
    static constexpr uint32_t kDefaultSpeedPercent = 10;
    static constexpr uint32_t kMaxSpeedPercent = 50;
    // Pulses of a pilot whose mean lies outside the default window: a run of ONE bits (0.79 of the
    // ROM's pilot pulse) is a tone too, but seldom this long, while the ROM writes 3223 or more.
    static constexpr uint32_t kMinOffSpeedPilotPulses = 1000;

    static constexpr float kDefaultSpeedShare = static_cast<float>(kDefaultSpeedPercent) / 100.0f;

    float speedShare = kDefaultSpeedShare;

    static StandardTolerance withSpeedPercent(uint32_t percent) {
        StandardTolerance tolerance;
        tolerance.speedShare = static_cast<float>(percent) / 100.0f;
        return tolerance;
    }
    // Whether the speed window is wider than the default one.
    bool widened() const { return speedShare > kDefaultSpeedShare; }
};

} // namespace Rippers

#pragma once

#include <cstdint>

#include "wav/PulseList.h"

// The bytes a front end writes in place of the samples when it decides the levels itself: the unchanged
// pulse detection then builds the pulse list by its edge rule straight from the decision, and the direct
// recording ripper reads the same levels.
namespace LevelDecision {
constexpr int8_t high = 40;
constexpr int8_t low = -40;
constexpr int8_t none = 0;

static_assert(PulseLevel::of(high) == PulseLevel::high);
static_assert(PulseLevel::of(low) == PulseLevel::low);
static_assert(PulseLevel::of(none) == PulseLevel::none);
} // namespace LevelDecision

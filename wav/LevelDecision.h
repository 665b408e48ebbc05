#pragma once

#include <cstdint>

#include "wav/PulseList.h"

// The sample bytes a front end writes in place of the samples when it decides the levels itself: the
// unchanged pulse detection then builds the pulse list by its edge rule straight from the decision, and the
// direct recording ripper reads the same levels.
namespace LevelDecision {
constexpr int8_t highByte = 40;
constexpr int8_t lowByte = -40;
constexpr int8_t noneByte = 0;

static_assert(PulseLevel::of(highByte) == PulseLevel::high);
static_assert(PulseLevel::of(lowByte) == PulseLevel::low);
static_assert(PulseLevel::of(noneByte) == PulseLevel::none);
} // namespace LevelDecision

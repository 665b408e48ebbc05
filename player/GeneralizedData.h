#pragma once

#include <string>

#include "player/BlockBytes.h"
#include "player/TStateTimeline.h"

namespace player {

// Plays block #19, the generalized data block: a pilot and sync stream of symbols with repeat
// counts, then a data stream of symbols packed into as few bits as the alphabet needs, each symbol
// a run of up to NPP (NPD) pulses whose first one starts at the level its flags say (an edge, no edge,
// low or high); a pulse length of 0 ends a symbol early. The pause is left to the caller. Returns an
// empty string, or what is wrong with the block (the signal then stops where the fault is).
std::string playGeneralizedData(TStateTimeline& timeline, const BlockBytes& block);

} // namespace player

/*
 * Judges whether two tape images match block by block, forgiving only small measuring errors of a
 * rendering. The tapes are walked in step up to the end of the shorter one; each pair must agree
 * in kind and size, then in every byte outside the tolerant fields of its kind, and last in those
 * fields within their limits. Differences travel as text and an empty string means a match, so the
 * first non-empty one ends the walk.
 */
#include "tests/player/TapeComparison.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "player/BlockBytes.h"
#include "tzx/BlockKinds.h"

namespace player_test {

namespace {

namespace BlockId = TZX_Blocks::BlockId;

// The fields of one kind that may differ a little: 16-bit pauses (by 1 ms), pulse counts (by one
// pulse) and timings (by 1 %), and where a list of 16-bit timings runs to the end of the image (0:
// none). Every other byte must come back as it was.
struct FieldRules {
    uint8_t id;
    std::vector<uint64_t> pauses;
    std::vector<uint64_t> counts;
    std::vector<uint64_t> timings;
    // Offsets count from the kind byte at 0, so no list can start there and 0 is free to mean
    // none.
    uint64_t timingListFrom = 0;
};

// clang-format off
const FieldRules kRules[] = {
    {BlockId::StandardSpeed,      {1},  {},   {}},
    {BlockId::TurboSpeed,         {14}, {11}, {1, 3, 5, 7, 9}},
    {BlockId::PureTone,           {},   {3},  {1}},
    {BlockId::PulseSequence,      {},   {},   {},              2},
    {BlockId::PureData,           {6},  {},   {1, 3}},
    {BlockId::DirectRecording,    {3},  {},   {}},
    {BlockId::Pause,              {1},  {},   {}},
    {BlockId::KansasCityStandard, {5},  {9},  {7, 11, 13}},
};
// clang-format on

const FieldRules kExact{0, {}, {}, {}};

const FieldRules& rulesOf(uint8_t id) {
    for (const FieldRules& rules : kRules)
        if (rules.id == id)
            return rules;
    // Kinds missing from the table have no tolerant field, so all their bytes are compared
    // exactly.
    return kExact;
}

bool inFields(const std::vector<uint64_t>& offsets, uint64_t offset) {
    for (uint64_t o : offsets)
        if (offset == o || offset == o + 1)
            return true;
    return false;
}

std::string compareBlocks(const TZX_Blocks::Block& a, const TZX_Blocks::Block& b, double sampleTStates) {
    std::ostringstream why;
    // Equal sizes let both images be read at the same offsets below, so a mismatch has to return
    // first.
    if (a.getId() != b.getId() || a.getSize() != b.getSize()) {
        why << "#" << std::hex << std::uppercase << int{a.getId()} << " of " << std::dec << a.getSize()
            << " bytes came back as #" << std::hex << int{b.getId()} << " of " << std::dec << b.getSize()
            << " bytes";
        return why.str();
    }
    const player::BlockBytes x(a);
    const player::BlockBytes y(b);
    const FieldRules& rules = rulesOf(a.getId());
    const std::vector<uint64_t>& timings = rules.timings;
    std::vector<uint64_t> pulses;
    // Only whole 16-bit entries are taken: in an image of 7 bytes the offsets are 2 and 4, and the
    // lone byte 6 stays under the exact comparison.
    for (uint64_t o = rules.timingListFrom; rules.timingListFrom > 0 && o + 1 < x.size(); o += 2)
        pulses.push_back(o);
    for (uint64_t offset = 0; offset < x.size(); ++offset) {
        if (inFields(rules.pauses, offset) || inFields(rules.counts, offset) || inFields(timings, offset) ||
            inFields(pulses, offset))
            continue;
        if (x.u8(offset) != y.u8(offset)) {
            why << "byte " << offset << ": " << int{x.u8(offset)} << " came back as " << int{y.u8(offset)};
            return why.str();
        }
    }
    const auto differs = [&](uint64_t o, double allowed) { return std::abs(x.u16(o) - y.u16(o)) > allowed; };
    for (uint64_t o : rules.pauses)
        if (differs(o, 1))
            why << "pause " << x.u16(o) << " ms came back as " << y.u16(o) << " ms ";
    for (uint64_t o : rules.counts)
        if (differs(o, 1))
            why << "pulse count " << x.u16(o) << " came back as " << y.u16(o) << " ";
    // The limit is taken from the original value: 2168 T allows 21.68, so 21 passes and 22 is
    // reported.
    for (uint64_t o : timings)
        if (differs(o, 0.01 * x.u16(o)))
            why << "timing at byte " << o << ": " << x.u16(o) << " T came back as " << y.u16(o) << " T ";
    // At 44100 Hz a 667 T pulse may be off by 6.67 + 79.37, about 86 T.
    for (uint64_t o : pulses)
        if (differs(o, 0.01 * x.u16(o) + sampleTStates))
            why << "pulse at byte " << o << ": " << x.u16(o) << " T came back as " << y.u16(o) << " T ";
    return why.str();
}

} // namespace

std::string compareRippedTapes(const TZX_Class& original, const TZX_Class& ripped, uint32_t sampleRate) {
    const double sampleTStates = 3500000.0 / sampleRate;
    const uint64_t n = std::min(original.getNumBlocks(), ripped.getNumBlocks());
    for (uint64_t i = 0; i < n; ++i) {
        const std::string difference =
            compareBlocks(*original.getBlock(i), *ripped.getBlock(i), sampleTStates);
        if (!difference.empty())
            return "block " + std::to_string(i) + ": " + difference;
    }
    // Checked last, so a differing block in the common part is named before a missing or extra
    // one.
    if (original.getNumBlocks() != ripped.getNumBlocks())
        return std::to_string(original.getNumBlocks()) + " blocks came back as " +
               std::to_string(ripped.getNumBlocks());
    return {};
}

} // namespace player_test

#include "merge/BlockChoice.h"

#include <algorithm>
#include <array>
#include <map>

#include "tzx/BlockKinds.h"

namespace {

// The fewest data bytes of a block that casrip-merge takes for one of the tape when no byte of it counts:
// a flag and a checksum.
constexpr size_t kShortestBlockBytes = 2;

struct Member {
    size_t take;
    const TakeBlock* block;
};

// The length most copies have; the longest of those tied.
size_t votedLength(const std::vector<Member>& members) {
    std::map<size_t, unsigned> counts;
    for (const Member& member : members)
        ++counts[member.block->data.size()];
    size_t length = 0;
    unsigned most = 0;
    for (const auto& [size, count] : counts)
        if (count >= most) {
            most = count;
            length = size;
        }
    return length;
}

// How many copies hold exactly the bytes of `block`.
unsigned support(const std::vector<Member>& members, const TakeBlock& block) {
    unsigned same = 0;
    for (const Member& member : members)
        same += member.block->data == block.data ? 1 : 0;
    return same;
}

BlockChoice copyOf(const Member& member, ChoiceHow how) {
    BlockChoice choice;
    choice.how = how;
    choice.id = member.block->id;
    choice.fromTake = member.take;
    choice.data = member.block->data;
    choice.seconds = member.block->seconds;
    if (member.block->hasChecksum())
        choice.checksumOk = member.block->checksumHolds();
    return choice;
}

// A copy whose checksum holds: of the voted length where one is, the one most copies agree with.
std::optional<BlockChoice> byChecksum(const std::vector<Member>& members, size_t length) {
    const Member* best = nullptr;
    for (const Member& member : members) {
        if (!member.block->checksumHolds())
            continue;
        if (!best) {
            best = &member;
            continue;
        }
        const bool lengthRight = member.block->data.size() == length;
        const bool bestLengthRight = best->block->data.size() == length;
        if (lengthRight != bestLengthRight ? lengthRight
                                           : support(members, *member.block) > support(members, *best->block))
            best = &member;
    }
    if (!best)
        return std::nullopt;
    return copyOf(*best, ChoiceHow::Checksum);
}

// A clean KCS copy of the longest length, when another copy has that length too and every clean copy
// agrees with it: a dropout between two bytes ends a block without an event, so a clean copy alone may
// be a piece, and a shorter clean copy is one, which must match its start.
std::optional<BlockChoice> byCleanRip(const std::vector<Member>& members) {
    size_t longest = 0;
    for (const Member& member : members)
        longest = std::max(longest, member.block->data.size());
    const Member* first = nullptr;
    for (const Member& member : members)
        if (member.block->clean && member.block->id == TZX_Blocks::BlockId::KansasCityStandard &&
            member.block->data.size() == longest) {
            first = &member;
            break;
        }
    const auto ofLongest = std::count_if(members.begin(), members.end(), [longest](const Member& member) {
        return member.block->data.size() == longest;
    });
    if (!first || ofLongest < 2)
        return std::nullopt;
    const std::vector<uint8_t>& data = first->block->data;
    for (const Member& member : members) {
        const std::vector<uint8_t>& other = member.block->data;
        if (member.block->clean && !std::equal(other.begin(), other.end(), data.begin()))
            return std::nullopt;
    }
    return copyOf(*first, ChoiceHow::Clean);
}

BlockChoice byVote(const std::vector<Member>& members, size_t length) {
    std::vector<uint8_t> data(length, 0);
    std::vector<bool> decided(length, false);
    std::vector<uint8_t> votes;
    for (size_t i = 0; i < length; ++i) {
        votes.clear();
        for (const Member& member : members)
            if (i < member.block->data.size() && !member.block->badByte[i])
                votes.push_back(member.block->data[i]);
        if (const std::optional<uint8_t> majority = majorityOf(votes)) {
            data[i] = *majority;
            decided[i] = true;
        }
    }
    // The copy written, for its timings and the bytes nobody decides: of the voted length, the one that
    // agrees with the most decided bytes.
    const Member* from = nullptr;
    size_t fromAgrees = 0;
    for (const Member& member : members) {
        if (member.block->data.size() != length)
            continue;
        size_t agrees = 0;
        for (size_t i = 0; i < length; ++i)
            agrees += decided[i] && member.block->data[i] == data[i] ? 1 : 0;
        if (!from || agrees > fromAgrees) {
            from = &member;
            fromAgrees = agrees;
        }
    }
    BlockChoice choice = copyOf(*from, ChoiceHow::Vote);
    bool anyDecided = false;
    for (size_t i = 0; i < length; ++i) {
        anyDecided = anyDecided || decided[i];
        if (decided[i])
            choice.data[i] = data[i];
        else
            ++choice.disputedBytes;
    }
    // Not a byte that counts: a single such byte is what noise makes of a start bit, no block of a tape;
    // a longer block is one the tape has and no take holds.
    if (!anyDecided && length < kShortestBlockBytes) {
        choice.how = ChoiceHow::LeftOut;
        choice.noByteCounts = true;
        return choice;
    }
    if (!anyDecided) {
        choice.how = ChoiceHow::Missing;
        choice.fromTake.reset();
        choice.data.clear();
        choice.checksumOk.reset();
        return choice;
    }
    if (from->block->hasChecksum()) {
        uint8_t sum = 0;
        for (uint8_t byte : choice.data)
            sum ^= byte;
        choice.checksumOk = length >= 2 && sum == 0;
    }
    return choice;
}

} // namespace

const char* choiceName(ChoiceHow how) {
    switch (how) {
    case ChoiceHow::Checksum:
        return "checksum";
    case ChoiceHow::Clean:
        return "clean";
    case ChoiceHow::Vote:
        return "vote";
    case ChoiceHow::Missing:
        return "missing";
    case ChoiceHow::LeftOut:
        break;
    }
    return "left out";
}

bool BlockChoice::whole() const {
    return how == ChoiceHow::Checksum || how == ChoiceHow::Clean ||
           (how == ChoiceHow::Vote && disputedBytes == 0 && checksumOk.value_or(false));
}

std::optional<uint8_t> majorityOf(const std::vector<uint8_t>& votes) {
    std::array<unsigned, 256> counts{};
    for (uint8_t vote : votes)
        if (2 * ++counts[vote] > votes.size())
            return vote;
    return std::nullopt;
}

BlockChoice chooseBlock(const std::vector<Take>& takes, const AlignedBlock& aligned,
                        const std::vector<size_t>& preference) {
    std::vector<Member> members;
    for (size_t t : preference)
        if (aligned.inTake[t])
            members.push_back({t, &takes[t].blocks[*aligned.inTake[t]]});
    if (members.empty())
        return {};
    const size_t length = votedLength(members);
    // Fewer than half of the takes hold it: whole only when ripped clean besides its checksum, for a few
    // bytes of noise between blocks give a checksum that holds once in 256.
    const bool minority = 2 * members.size() < takes.size();
    std::optional<BlockChoice> checked = byChecksum(members, length);
    if (checked && minority && !takes[*checked->fromTake].blocks[*aligned.inTake[*checked->fromTake]].clean)
        checked.reset();
    if (checked)
        return *checked;
    if (std::optional<BlockChoice> clean = byCleanRip(members))
        return *clean;
    // Junk: fewer than half of the takes have it, and none whole.
    if (minority) {
        BlockChoice junk = copyOf(members.front(), ChoiceHow::LeftOut);
        return junk;
    }
    return byVote(members, length);
}

std::vector<BlockChoice> chooseBlocks(const std::vector<Take>& takes,
                                      const std::vector<AlignedBlock>& aligned,
                                      const std::vector<size_t>& preference) {
    std::vector<BlockChoice> choices;
    choices.reserve(aligned.size()); // `previous` points into it
    const BlockChoice* previous = nullptr;
    for (const AlignedBlock& block : aligned) {
        BlockChoice choice = chooseBlock(takes, block, preference);
        if (choice.how == ChoiceHow::Clean && 2 * block.takesHolding() < takes.size() && previous &&
            previous->id == choice.id && !choice.data.empty() &&
            std::search(previous->data.begin(), previous->data.end(), choice.data.begin(),
                        choice.data.end()) != previous->data.end())
            choice.how = ChoiceHow::LeftOut;
        choices.push_back(std::move(choice));
        if (choices.back().how != ChoiceHow::LeftOut && choices.back().how != ChoiceHow::Missing)
            previous = &choices.back();
    }
    return choices;
}

std::vector<size_t> preferenceOrder(size_t takeCount, size_t reference) {
    std::vector<size_t> order{reference};
    for (size_t t = 0; t < takeCount; ++t)
        if (t != reference)
            order.push_back(t);
    return order;
}

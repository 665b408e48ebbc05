#pragma once

// Hand-made takes for the tests of the merge: data blocks with their bytes, places and marks.

#include <cstdint>
#include <optional>
#include <vector>

#include "merge/Take.h"
#include "tzx/BlockKinds.h"

namespace merge_test {

inline constexpr uint8_t kStandard = TZX_Blocks::BlockId::StandardSpeed;
inline constexpr uint8_t kKcs = TZX_Blocks::BlockId::KansasCityStandard;

// `length` bytes from `seed`; for #10 the last byte makes the XOR of all of them 0.
inline std::vector<uint8_t> bytes(uint8_t id, size_t length, unsigned seed) {
    std::vector<uint8_t> data(length);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    if (id == kStandard && length >= 2) {
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < length; ++i)
            sum ^= data[i];
        data.back() = sum;
    }
    return data;
}

inline TakeBlock block(uint8_t id, std::vector<uint8_t> data, std::optional<double> seconds,
                       bool clean = true) {
    TakeBlock b;
    b.id = id;
    b.data = std::move(data);
    b.badByte.assign(b.data.size(), false);
    b.seconds = seconds;
    b.clean = clean;
    return b;
}

// The block with byte `i` changed and, when `marked`, marked bad by the report.
inline TakeBlock spoiled(TakeBlock b, size_t i, bool marked) {
    b.data[i] ^= 0x5A;
    b.badByte[i] = marked;
    b.clean = false;
    return b;
}

inline TakeBlock cut(TakeBlock b, size_t length) {
    b.data.resize(length);
    b.badByte.resize(length);
    return b;
}

inline Take take(std::vector<TakeBlock> blocks) {
    Take t;
    t.blocks = std::move(blocks);
    return t;
}

// Takes of the blocks given, one take for each list.
inline std::vector<Take> takes(const std::vector<std::vector<TakeBlock>>& blockLists) {
    std::vector<Take> all;
    for (const std::vector<TakeBlock>& blocks : blockLists)
        all.push_back(take(blocks));
    return all;
}

} // namespace merge_test

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/CoutCapture.h"
#include "tests/support/SignalBuilder.h"
#include "tzx/Block.h"
#include "wav/WAV_Class.h"

namespace rippers_test {

// A recording made from a pulse list, kept alive as long as the rippers built from it.
struct Recording {
    explicit Recording(const test_support::SignalBuilder& builder)
        : wav(builder.toWavClass(test_support::Conditioning::Signed)) {}
    WAV_Class wav;
};

// The shared pulse position of all rippers.
inline uint64_t position() {
    return WAV_Class::BlockRipper::getPulseIndex();
}

// The image of a block as a list of bytes, for comparisons that show every byte.
inline std::vector<uint8_t> imageOf(const TZX_Blocks::Block* block) {
    return std::vector<uint8_t>(block->getData(), block->getData() + block->getSize());
}

// The time prefix of ripper messages for a pulse starting at `seconds` (four decimals).
inline std::string prefix(const std::string& seconds) {
    return "\x1b[34;1m[" + seconds + "s] \x1b[0m";
}

// A ripBlock() that declines: no block, nothing printed, and the shared position left at `expected`.
inline void expectQuietDecline(WAV_Class::BlockRipper& ripper, uint64_t expected) {
    test_support::CoutCapture out;
    EXPECT_FALSE(ripper.ripBlock());
    EXPECT_EQ(ripper.getBlock(), nullptr);
    EXPECT_EQ(position(), expected);
    EXPECT_EQ(out.text(), "");
}

// Sets the class-wide verbose switch for one test and restores it afterwards.
class VerboseScope {
public:
    explicit VerboseScope(bool on) : previous(WAV_Class::BlockRipper::isVerbose()) {
        WAV_Class::BlockRipper::setVerbose(on);
    }
    ~VerboseScope() { WAV_Class::BlockRipper::setVerbose(previous); }
    VerboseScope(const VerboseScope&) = delete;
    VerboseScope& operator=(const VerboseScope&) = delete;

private:
    bool previous;
};

} // namespace rippers_test

// The #4B configuration bytes of a KCS framing, packed and unpacked.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "tzx/KcsFraming.h"

namespace {

struct ConfigCase {
    const char* name; // a framing of KcsFraming::named, or a description
    KcsFraming framing;
    uint8_t bitConfig;
    uint8_t byteConfig;
};

const ConfigCase kCases[] = {
    {"msx", {2, 4, 0, 1, 1, 2, 0}, 0x24, 0x54},
    {"svi", {2, 2, 0, 0, 0, 1, 1}, 0x22, 0x09},
    {"dragon", {2, 2, 0, 0, 0, 0, 0}, 0x22, 0x00},
    {"atom", {2, 4, 0, 1, 1, 1, 0}, 0x24, 0x4C},
    {"sord", {2, 2, 0, 1, 1, 1, 0}, 0x22, 0x4C},
    // 16 pulses are stored as 0 and spill into nothing.
    {"16 and 16 pulses", {16, 16, 0, 1, 1, 2, 0}, 0x00, 0x54},
    {"2 and 16 pulses", {2, 16, 0, 1, 1, 2, 0}, 0x20, 0x54},
    {"16 and 2 pulses", {16, 2, 0, 1, 1, 2, 0}, 0x02, 0x54},
    // Every field at its widest: each lands in its own bits.
    {"every field set", {1, 15, 1, 1, 3, 3, 1}, 0x1F, 0xFD},
    {"leading ones, no trailing bits", {2, 4, 1, 0, 2, 0, 0}, 0x24, 0xA0},
};

TEST(KcsFraming, ConfigurationBytes) {
    for (const ConfigCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.framing.bitConfig(), c.bitConfig);
        EXPECT_EQ(c.framing.byteConfig(), c.byteConfig);
        EXPECT_EQ(KcsFraming::fromConfig(c.bitConfig, c.byteConfig), c.framing);
        if (const std::optional<KcsFraming> named = KcsFraming::named(c.name)) {
            EXPECT_EQ(*named, c.framing);
        }
    }
    EXPECT_EQ(KcsFraming::msx(), kCases[0].framing);
    EXPECT_FALSE(KcsFraming::named("zx81").has_value());
}

} // namespace

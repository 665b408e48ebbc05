#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "tzx/Block.h"

// The kinds that carry information about the tape: texts, messages, archive info, hardware types and
// custom info. Texts are stored without terminator after their length and hold at most 255 bytes
// (a list of #32 at most 65535 in all). Each kind also has a constructor from a stream positioned
// just after its ID byte, which reads the block's body.
namespace TZX_Blocks {

// #30 text description.
class Block30 : public Block {
public:
    static constexpr uint8_t Id = BlockId::TextDescription;
    explicit Block30(const std::string& text);
    explicit Block30(std::istream& in);
    std::string getInfo() const override;
};

// #31 message shown for `seconds`.
class Block31 : public Block {
public:
    static constexpr uint8_t Id = BlockId::Message;
    Block31(uint8_t seconds, const std::string& message);
    explicit Block31(std::istream& in);
    std::string getInfo() const override;
};

// #32 archive info: texts, each with its text ID (0x00 title ... 0x08 origin, 0xFF comments).
class Block32 : public Block {
public:
    static constexpr uint8_t Id = BlockId::ArchiveInfo;
    Block32(uint8_t textCount, const uint8_t* textIds, const std::string* texts);
    // The (text ID, text) pairs in order.
    explicit Block32(const std::vector<std::pair<uint8_t, std::string>>& texts);
    explicit Block32(std::istream& in);
    std::string getInfo() const override;
};

// #33 hardware type: entries of hardware type, hardware ID and information byte.
class Block33 : public Block {
public:
    static constexpr uint8_t Id = BlockId::HardwareType;
    Block33(uint8_t entryCount, const uint8_t* hardwareTypes, const uint8_t* hardwareIds,
            const uint8_t* hardwareInfos);
    explicit Block33(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #35 custom info: a 16-character identification (space-padded or cut) and its information.
class Block35 : public Block {
public:
    static constexpr uint8_t Id = BlockId::CustomInfo;
    Block35(const std::string& identification, const std::string& information);
    explicit Block35(std::istream& in);
    std::string getInfo() const override;
};

} // namespace TZX_Blocks

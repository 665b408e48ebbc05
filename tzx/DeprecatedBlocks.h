#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "tzx/Block.h"

// Kinds that the TZX format has deprecated. They are read from files, listed and saved unchanged;
// their bodies are carried as bytes. None can be built from parameters: the parameterless
// constructors say so on standard output and build no image.
namespace TZX_Blocks {

// #16 C64 ROM type data block: 32-bit length, bytes.
class Block16 : public Block {
public:
    static constexpr uint8_t Id = BlockId::C64RomData;
    Block16();
    explicit Block16(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #17 C64 turbo tape data block: 32-bit length, bytes.
class Block17 : public Block {
public:
    static constexpr uint8_t Id = BlockId::C64TurboData;
    Block17();
    explicit Block17(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #34 emulation info: 8 bytes.
class Block34 : public Block {
public:
    static constexpr uint8_t Id = BlockId::EmulationInfo;
    Block34();
    explicit Block34(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #40 snapshot block: snapshot type, 24-bit length, bytes.
class Block40 : public Block {
public:
    static constexpr uint8_t Id = BlockId::Snapshot;
    Block40();
    explicit Block40(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

} // namespace TZX_Blocks

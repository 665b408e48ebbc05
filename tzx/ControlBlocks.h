#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "tzx/Block.h"

// The kinds that steer the tape: groups, jumps, loops, calls, selections, stops, the signal level,
// and the glue block that joins two concatenated files. Each kind also has a constructor from a stream
// positioned just after its ID byte, which reads the block's body.
namespace TZX_Blocks {

// #21 group start with its name (at most 255 characters).
class Block21 : public Block {
public:
    static constexpr uint8_t Id = BlockId::GroupStart;
    explicit Block21(const std::string& groupName);
    explicit Block21(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #22 group end.
class Block22 : public Block {
public:
    static constexpr uint8_t Id = BlockId::GroupEnd;
    Block22();
    explicit Block22(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #23 jump to block, relative to this one.
class Block23 : public Block {
public:
    static constexpr uint8_t Id = BlockId::JumpToBlock;
    explicit Block23(int16_t relativeJump);
    explicit Block23(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #24 loop start.
class Block24 : public Block {
public:
    static constexpr uint8_t Id = BlockId::LoopStart;
    explicit Block24(uint16_t repetitions);
    explicit Block24(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #25 loop end.
class Block25 : public Block {
public:
    static constexpr uint8_t Id = BlockId::LoopEnd;
    Block25();
    explicit Block25(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #26 call sequence: relative offsets of the called blocks.
class Block26 : public Block {
public:
    static constexpr uint8_t Id = BlockId::CallSequence;
    // `callCount` offsets given as 2 * callCount bytes in file order (little-endian, signed).
    Block26(uint16_t callCount, const uint8_t* offsetBytes);
    explicit Block26(const std::vector<int16_t>& relativeOffsets);
    explicit Block26(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #27 return from sequence.
class Block27 : public Block {
public:
    static constexpr uint8_t Id = BlockId::ReturnFromSequence;
    Block27();
    explicit Block27(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #28 select block: selections of a relative offset and a description each.
class Block28 : public Block {
public:
    static constexpr uint8_t Id = BlockId::SelectBlock;
    Block28(uint8_t selectionCount, const int16_t* relativeOffsets, const std::string* descriptions);
    explicit Block28(const std::vector<std::pair<int16_t, std::string>>& selections);
    explicit Block28(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #2A stop the tape if in 48K mode.
class Block2A : public Block {
public:
    static constexpr uint8_t Id = BlockId::StopTape48K;
    Block2A();
    explicit Block2A(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #2B set signal level (built with level 0).
class Block2B : public Block {
public:
    static constexpr uint8_t Id = BlockId::SetSignalLevel;
    Block2B();
    explicit Block2B(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #5A glue block: "XTape!", 0x1A and the revision 1.21.
class Block5A : public Block {
public:
    static constexpr uint8_t Id = BlockId::Glue;
    Block5A();
    explicit Block5A(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

} // namespace TZX_Blocks

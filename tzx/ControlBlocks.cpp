/*
 * Builds the blocks that control playback order and tape state. Constructors that take values tell
 * the base class how many body bytes follow the ID, then write the fields in file order, so the
 * announced size and the writes must change together. Stream constructors leave the reading to the
 * base class, which gets the layout from the kind's row in the table.
 */
#include "tzx/ControlBlocks.h"

namespace TZX_Blocks {

namespace {

// A length-prefixed text: the low byte of its length, then all of its characters.
uint64_t textBytes(const std::string& text) {
    return 1 + text.size();
}

// The body of a #28 after its 16-bit length: the count, then offset and text per selection.
uint64_t selectionListBytes(const std::vector<std::pair<int16_t, std::string>>& selections) {
    // Starts at 1 for the count byte. Two selections with texts of 3 and 5 characters need 1 + (2
    // + 1 + 3) + (2 + 1 + 5) = 15 bytes.
    uint64_t bytes = 1;
    for (const auto& selection : selections)
        bytes += 2 + textBytes(selection.second);
    return bytes;
}

} // namespace

Block21::Block21(const std::string& groupName) : Block(Id, kindOf(Id).headerLength, textBytes(groupName)) {
    image.writeU8(static_cast<uint8_t>(groupName.size()));
    writeString(groupName);
}

Block21::Block21(std::istream& in) : Block(kindOf(Id), in) {}

Block22::Block22() : Block(Id, kindOf(Id).headerLength, 0) {}

Block22::Block22(std::istream& in) : Block(kindOf(Id), in) {}

Block23::Block23(int16_t relativeJump) : Block(Id, kindOf(Id).headerLength, 2) {
    // The cast keeps the two's complement bits, so a jump of -1 is stored as 0xFFFF.
    image.writeU16(static_cast<uint16_t>(relativeJump));
}

Block23::Block23(std::istream& in) : Block(kindOf(Id), in) {}

Block24::Block24(uint16_t repetitions) : Block(Id, kindOf(Id).headerLength, 2) {
    image.writeU16(repetitions);
}

Block24::Block24(std::istream& in) : Block(kindOf(Id), in) {}

Block25::Block25() : Block(Id, kindOf(Id).headerLength, 0) {}

Block25::Block25(std::istream& in) : Block(kindOf(Id), in) {}

Block26::Block26(uint16_t callCount, const uint8_t* offsetBytes)
    : Block(Id, kindOf(Id).headerLength, 2 + 2 * uint64_t{callCount}) {
    image.writeU16(callCount);
    // Copied as raw bytes, so the image's byte order has no effect on them, unlike the offsets
    // that the vector constructor writes as values.
    image.writeBytes(offsetBytes, 2 * uint64_t{callCount});
}

Block26::Block26(const std::vector<int16_t>& relativeOffsets)
    : Block(Id, kindOf(Id).headerLength, 2 + 2 * uint64_t{relativeOffsets.size()}) {
    image.writeU16(static_cast<uint16_t>(relativeOffsets.size()));
    for (int16_t offset : relativeOffsets)
        image.writeU16(static_cast<uint16_t>(offset));
}

Block26::Block26(std::istream& in) : Block(kindOf(Id), in) {}

Block27::Block27() : Block(Id, kindOf(Id).headerLength, 0) {}

Block27::Block27(std::istream& in) : Block(kindOf(Id), in) {}

Block28::Block28(const std::vector<std::pair<int16_t, std::string>>& selections)
    : Block(Id, kindOf(Id).headerLength, 2 + selectionListBytes(selections)) {
    // The length field does not count its own two bytes: a list of 15 bytes stores 15 here, while
    // the base class was given 17.
    image.writeU16(static_cast<uint16_t>(selectionListBytes(selections)));
    image.writeU8(static_cast<uint8_t>(selections.size()));
    for (const auto& [offset, text] : selections) {
        image.writeU16(static_cast<uint16_t>(offset));
        image.writeU8(static_cast<uint8_t>(text.size()));
        writeString(text);
    }
}

// Pairs the two arrays inside a lambda because the list must exist before the delegated
// constructor runs. Both arrays must hold at least selectionCount elements.
Block28::Block28(uint8_t selectionCount, const int16_t* relativeOffsets, const std::string* descriptions)
    : Block28([&] {
          std::vector<std::pair<int16_t, std::string>> selections;
          for (unsigned i = 0; i < selectionCount; ++i)
              selections.emplace_back(relativeOffsets[i], descriptions[i]);
          return selections;
      }()) {}

Block28::Block28(std::istream& in) : Block(kindOf(Id), in) {}

Block2A::Block2A() : Block(Id, kindOf(Id).headerLength, 4) {
    // The body is only a 32-bit length, which is zero because nothing follows it.
    image.writeU32(0);
}

Block2A::Block2A(std::istream& in) : Block(kindOf(Id), in) {}

Block2B::Block2B() : Block(Id, kindOf(Id).headerLength, 5) {
    // The length counts the single level byte after it, which makes 4 + 1 = 5 body bytes.
    image.writeU32(1);
    image.writeU8(0);
}

Block2B::Block2B(std::istream& in) : Block(kindOf(Id), in) {}

// Six characters and three single bytes fill the 9-byte body. The ID 0x5A is the letter Z in
// ASCII, so together with it the block reads like the ten-byte header that opens a TZX file; this
// lets a second file appended to a tape pass as a block.
Block5A::Block5A() : Block(Id, kindOf(Id).headerLength, 9) {
    writeString("XTape!");
    image.writeU8(0x1A);
    image.writeU8(1);
    image.writeU8(21);
}

Block5A::Block5A(std::istream& in) : Block(kindOf(Id), in) {}

} // namespace TZX_Blocks

/*
 * Builds the blocks that describe the tape and turns them into listing text. Constructors work out
 * the body size first, pass it to the base class and then write each length ahead of its text; the
 * listing methods take those stored lengths from the image to find where a text ends. Lengths are
 * narrowed to their field's width without a check here, so callers have to keep texts within the
 * limits.
 */
#include "tzx/InfoBlocks.h"

#include <sstream>

namespace TZX_Blocks {

namespace {

constexpr uint64_t kIdentificationLength = Field::CustomInfo::identificationLength;

// Counts the text count byte, then an ID byte and a length byte plus the characters for each text:
// texts of 5 and 3 bytes give 1 + 7 + 5 = 13. The 16-bit field that stores this total is not part
// of it.
uint64_t textListBytes(const std::vector<std::pair<uint8_t, std::string>>& texts) {
    uint64_t bytes = 1;
    for (const auto& text : texts)
        bytes += 2 + text.second.size();
    return bytes;
}

// The label of an archive-info text ID, 14 characters.
const char* archiveLabel(uint8_t textId) {
    switch (textId) {
    case 0x00:
        return "Full title:   ";
    case 0x01:
        return "Publisher:    ";
    case 0x02:
        return "Author(s):    ";
    case 0x03:
        return "Release year: ";
    case 0x04:
        return "Language:     ";
    case 0x05:
        return "Program type: ";
    case 0x06:
        return "Price:        ";
    case 0x07:
        return "Prot/loader:  ";
    case 0x08:
        return "Origin:       ";
    case 0xFF:
        return "Comments:     ";
    // IDs come from the image, so a loaded block can hold one without a label; its text is still
    // listed.
    default:
        return "UNKNOWN:      ";
    }
}

// The identification is stored without a length, so it must fill its field exactly or the
// information length after it would shift. A 5-character name gets 11 spaces; a longer one loses
// its end.
std::string paddedIdentification(const std::string& identification) {
    std::string key = identification;
    key.resize(kIdentificationLength, ' ');
    return key;
}

} // namespace

Block30::Block30(const std::string& text) : Block(Id, kindOf(Id).headerLength, 1 + uint64_t{text.size()}) {
    image.writeU8(static_cast<uint8_t>(text.size()));
    writeString(text);
}

Block30::Block30(std::istream& in) : Block(kindOf(Id), in) {}

std::string Block30::getInfo() const {
    namespace At = Field::TextDescription;
    return describeKind() + " \"" + stringAt(At::text, u8At(At::textLength)) + "\"";
}

Block31::Block31(uint8_t seconds, const std::string& message)
    : Block(Id, kindOf(Id).headerLength, 2 + uint64_t{message.size()}) {
    image.writeU8(seconds);
    image.writeU8(static_cast<uint8_t>(message.size()));
    writeString(message);
}

Block31::Block31(std::istream& in) : Block(kindOf(Id), in) {}

std::string Block31::getInfo() const {
    std::ostringstream info;
    namespace At = Field::Message;
    // A uint8_t would be streamed as a character, 65 seconds as "A"; the conversion to unsigned
    // prints the number.
    info << describeKind() << " \"" << stringAt(At::text, u8At(At::textLength)) << "\" ("
         << unsigned{u8At(At::seconds)} << " sec.)";
    return info.str();
}

// The extra 2 is the total's own field: a list of 13 bytes makes a body of 15.
Block32::Block32(const std::vector<std::pair<uint8_t, std::string>>& texts)
    : Block(Id, kindOf(Id).headerLength, 2 + textListBytes(texts)) {
    image.writeU16(static_cast<uint16_t>(textListBytes(texts)));
    image.writeU8(static_cast<uint8_t>(texts.size()));
    for (const auto& [textId, text] : texts) {
        image.writeU8(textId);
        image.writeU8(static_cast<uint8_t>(text.size()));
        writeString(text);
    }
}

// The lambda runs at once, pairing the two arrays by index for the list constructor; both need
// `textCount` entries.
Block32::Block32(uint8_t textCount, const uint8_t* textIds, const std::string* texts)
    : Block32([&] {
          std::vector<std::pair<uint8_t, std::string>> list;
          for (unsigned i = 0; i < textCount; ++i)
              list.emplace_back(textIds[i], texts[i]);
          return list;
      }()) {}

Block32::Block32(std::istream& in) : Block(kindOf(Id), in) {}

std::string Block32::getInfo() const {
    std::string info = describeKind();
    unsigned count = u8At(Field::ArchiveInfo::textCount);
    uint64_t offset = Field::ArchiveInfo::texts;
    // Entries have no fixed size, so each is found from the one before: a 5-byte text puts the
    // next ID 7 bytes on. The stored count ends the walk, not the stored total.
    for (unsigned i = 0; i < count; ++i) {
        uint8_t textId = u8At(offset);
        uint8_t length = u8At(offset + 1);
        info += "\n\t\t";
        info += archiveLabel(textId);
        info += stringAt(offset + 2, length);
        offset += 2 + uint64_t{length};
    }
    return info;
}

Block33::Block33(uint8_t entryCount, const uint8_t* hardwareTypes, const uint8_t* hardwareIds,
                 const uint8_t* hardwareInfos)
    : Block(Id, kindOf(Id).headerLength, 1 + 3 * uint64_t{entryCount}) {
    image.writeU8(entryCount);
    // Interleaves the three parallel arrays, one 3-byte entry per index.
    for (unsigned i = 0; i < entryCount; ++i) {
        image.writeU8(hardwareTypes[i]);
        image.writeU8(hardwareIds[i]);
        image.writeU8(hardwareInfos[i]);
    }
}

Block33::Block33(std::istream& in) : Block(kindOf(Id), in) {}

Block35::Block35(const std::string& identification, const std::string& information)
    : Block(Id, kindOf(Id).headerLength, kIdentificationLength + 4 + uint64_t{information.size()}) {
    writeString(paddedIdentification(identification));
    image.writeU32(static_cast<uint32_t>(information.size()));
    writeString(information);
}

Block35::Block35(std::istream& in) : Block(kindOf(Id), in) {}

std::string Block35::getInfo() const {
    namespace At = Field::CustomInfo;
    return describeKind() + "\n\t\tKey:   " + stringAt(At::identification, kIdentificationLength) +
           "\n\t\tValue: " + stringAt(At::information, u32At(At::informationLength));
}

} // namespace TZX_Blocks

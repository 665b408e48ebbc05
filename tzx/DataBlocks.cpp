/*
 * Builds the tape blocks that carry signal, loads them from a stream and reads fields back. A
 * block is one byte image: the building constructors give the base class the ID, the header length
 * and the body size, then write the fields one after another, while the stream constructors leave
 * the reading to the base class. The getters decode from the image by field offset on every call,
 * so built and loaded blocks are treated alike. The order of the writes is the layout, and has to
 * agree with the offsets in Field.
 */
#include "tzx/DataBlocks.h"

#include <iostream>
#include <sstream>

namespace TZX_Blocks {

// The body size counts what is written below, without the ID byte: 2 for the pause, 2 for the
// length, then the data, so 19 data bytes make 23.
Block10::Block10(uint16_t pauseMs, const uint8_t* data, uint32_t length)
    : BlockWithPause(Id, kindOf(Id).headerLength, 4 + uint64_t{length}) {
    image.writeU16(pauseMs);
    image.writeU16(static_cast<uint16_t>(length));
    image.writeBytes(data, length);
}

Block10::Block10(uint16_t pauseMs, const std::vector<uint8_t>& data)
    : Block10(pauseMs, data.data(), static_cast<uint32_t>(data.size())) {}

Block10::Block10(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

std::string Block10::getInfo() const {
    std::ostringstream info;
    info << describeKind() << " - DataLen: " << u16At(Field::StandardSpeed::dataLength) << " bytes";
    return info.str();
}

std::span<const uint8_t> Block10::getDataBytes() const {
    return bytesAt(Field::StandardSpeed::data, u16At(Field::StandardSpeed::dataLength));
}

// The 18 is six 16-bit timings, the used bits, the pause and a 24-bit length: 12 + 1 + 2 + 3.
// Widening `length` before the addition keeps the sum from wrapping at 32 bits. It must stay below
// 16777216 to fit its field.
Block11::Block11(uint16_t pilotTStates, uint16_t sync1TStates, uint16_t sync2TStates, uint16_t zeroTStates,
                 uint16_t oneTStates, uint16_t pilotPulses, uint8_t usedBits, uint16_t pauseMs,
                 const uint8_t* data, uint32_t length)
    : BlockWithPause(Id, kindOf(Id).headerLength, 18 + uint64_t{length}) {
    image.writeU16(pilotTStates);
    image.writeU16(sync1TStates);
    image.writeU16(sync2TStates);
    image.writeU16(zeroTStates);
    image.writeU16(oneTStates);
    image.writeU16(pilotPulses);
    image.writeU8(usedBits);
    image.writeU16(pauseMs);
    image.writeU24(length);
    image.writeBytes(data, length);
}

Block11::Block11(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

std::string Block11::getInfo() const {
    std::ostringstream info;
    info << describeKind() << " - DataLen: " << u24At(Field::TurboSpeed::dataLength) << " bytes";
    return info.str();
}

Block11::Timings Block11::getTimings() const {
    namespace At = Field::TurboSpeed;
    // Filled by position, so the order must follow the declaration of Timings; two swapped 16-bit
    // values would still compile.
    return {u16At(At::pilotTStates), u16At(At::sync1TStates), u16At(At::sync2TStates), u16At(At::zeroTStates),
            u16At(At::oneTStates),   u16At(At::pilotPulses),  u8At(At::usedBits)};
}

std::span<const uint8_t> Block11::getDataBytes() const {
    return bytesAt(Field::TurboSpeed::data, u24At(Field::TurboSpeed::dataLength));
}

Block12::Block12(uint16_t pulseTStates, uint16_t pulseCount) : Block(Id, kindOf(Id).headerLength, 4) {
    image.writeU16(pulseTStates);
    image.writeU16(pulseCount);
}

Block12::Block12(std::istream& in) : Block(kindOf(Id), in) {}

// The modulo here and the uint8_t conversion below both keep the low 8 bits, so size and count
// agree: 300 pulses give a count of 44 and a body of 89 bytes, and only the first 44 lengths are
// read.
Block13::Block13(uint32_t pulseCount, const uint16_t* pulseTStates)
    : Block(Id, kindOf(Id).headerLength, 1 + 2 * uint64_t{pulseCount % 256}) {
    uint8_t count = static_cast<uint8_t>(pulseCount);
    image.writeU8(count);
    for (unsigned i = 0; i < count; ++i)
        image.writeU16(pulseTStates[i]);
}

Block13::Block13(const std::vector<uint16_t>& pulseTStates)
    : Block13(static_cast<uint32_t>(pulseTStates.size()), pulseTStates.data()) {}

Block13::Block13(std::istream& in) : Block(kindOf(Id), in) {}

// The used bits come before the pause here, the reverse of Block15.
Block14::Block14(uint16_t zeroTStates, uint16_t oneTStates, uint8_t usedBits, uint16_t pauseMs,
                 const uint8_t* data, uint32_t length)
    : BlockWithPause(Id, kindOf(Id).headerLength, 10 + uint64_t{length}) {
    image.writeU16(zeroTStates);
    image.writeU16(oneTStates);
    image.writeU8(usedBits);
    image.writeU16(pauseMs);
    image.writeU24(length);
    image.writeBytes(data, length);
}

Block14::Block14(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

Block15::Block15(uint16_t tStatesPerSample, uint16_t pauseMs, uint8_t usedBits, const uint8_t* data,
                 uint32_t length)
    : BlockWithPause(Id, kindOf(Id).headerLength, 8 + uint64_t{length}) {
    image.writeU16(tStatesPerSample);
    image.writeU16(pauseMs);
    image.writeU8(usedBits);
    image.writeU24(length);
    image.writeBytes(data, length);
}

Block15::Block15(uint16_t tStatesPerSample, uint16_t pauseMs, uint8_t usedBits,
                 const std::vector<uint8_t>& data)
    : Block15(tStatesPerSample, pauseMs, usedBits, data.data(), static_cast<uint32_t>(data.size())) {}

Block15::Block15(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

// Unlike the one-line listings of Block10, Block11 and Block20, this text spans three lines and
// ends in a newline.
std::string Block15::getInfo() const {
    // "/t" (slash, letter t) is how this listing has always shown these lines.
    std::ostringstream info;
    info << describeKind() << "/tSample length: " << u16At(Field::DirectRecording::sampleTStates)
         << " T-states"
         << "\n"
         << "/tNum. Samples:  " << u24At(Field::DirectRecording::dataLength) << " samples"
         << "\n"
         << "/tPause:         " << getPause() << "ms"
         << "\n";
    return info.str();
}

// The notice ends without a newline, so later output continues on the same line.
Block18::Block18() : BlockWithPause(Id) {
    std::cout << "Block #18 - CSW recording block [CONSTRUCTOR NOT YET IMPLEMENTED]";
}

Block18::Block18(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

Block19::Block19() : BlockWithPause(Id) {
    std::cout << "Block #19 - Generalized data block [CONSTRUCTOR NOT YET IMPLEMENTED]";
}

Block19::Block19(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

Block20::Block20(uint16_t pauseMs) : BlockWithPause(Id, kindOf(Id).headerLength, 2) {
    image.writeU16(pauseMs);
}

Block20::Block20(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

std::string Block20::getInfo() const {
    std::ostringstream info;
    info << describeKind() << " (" << getPause() << "ms)";
    return info.str();
}

} // namespace TZX_Blocks

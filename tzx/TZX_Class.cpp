/*
 * Holds a tape as an ordered list of owned blocks and turns it from and into the byte stream of a
 * TZX file. Loading empties the tape, checks the signature, takes two revision bytes and then lets
 * readBlock() build a block from each ID byte and what follows it. Saving writes the signature,
 * the revision and the blocks' images with no ID byte of its own, so an image has to start with
 * its ID to load again.
 */
#include "tzx/TZX_Class.h"

#include <cstring>
#include <fstream>
#include <iostream>

#include "console/Console.h"
#include "tzx/Block4B.h"
#include "tzx/BlockReader.h"
#include "tzx/SafeFileOutput.h"

namespace {

// The array also holds a terminating zero, which is not part of the signature: seven characters
// and 0x1A make the 8 bytes compared and written.
constexpr char kSignature[] = "ZXTape!\x1A";
constexpr std::size_t kSignatureLength = 8;

// A #4B data block right after a #4B binary header opens with the load addresses of the file.
bool followsBinaryHeader(const TZX_Blocks::Block* block, const TZX_Blocks::Block* previous) {
    // A dynamic_cast of null gives null, so the first block of a tape, which has no previous one,
    // yields false.
    auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(block);
    auto* header = dynamic_cast<const TZX_Blocks::Block4B*>(previous);
    return kcs && header && kcs->getMsxHeaderType() == TZX_Blocks::MsxHeader::None &&
           header->getMsxHeaderType() == TZX_Blocks::MsxHeader::Binary;
}

} // namespace

TZX_Class::TZX_Class() = default;

TZX_Class::TZX_Class(const std::string& fileName) {
    loadFromFile(fileName);
}

TZX_Class::~TZX_Class() = default;

// The pointer ends up in a unique_ptr, so the block must come from new and the caller must not
// delete it.
void TZX_Class::addBlock(TZX_Blocks::Block* block) {
    blocks.emplace_back(block);
}

void TZX_Class::addBlock(std::unique_ptr<TZX_Blocks::Block> block) {
    blocks.push_back(std::move(block));
}

// The tape keeps ownership: the pointer dangles once clear() or removeLastBlock() destroys the
// block.
TZX_Blocks::Block* TZX_Class::getBlock(uint64_t index) const {
    return blocks.at(index).get();
}

TZX_Blocks::Block* TZX_Class::getLastBlock() const {
    return blocks.empty() ? nullptr : blocks.back().get();
}

void TZX_Class::removeLastBlock() {
    if (!blocks.empty())
        blocks.pop_back();
}

void TZX_Class::clear() {
    blocks.clear();
    majorVersion = kMajorVersion;
    minorVersion = kMinorVersion;
}

bool TZX_Class::loadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    // This returns before clear(), so a file that cannot be opened leaves the blocks already held,
    // while a bad signature leaves an empty tape.
    if (!in)
        return false;
    return loadFromStream(in, fileName);
}

bool TZX_Class::loadFromStream(std::istream& in, const std::string& fileName) {
    clear();

    char signature[kSignatureLength] = {};
    in.read(signature, kSignatureLength);
    if (in.gcount() != static_cast<std::streamsize>(kSignatureLength) ||
        std::memcmp(signature, kSignature, kSignatureLength) != 0) {
        std::cout << "Bad TZX header in file " << fileName << std::endl;
        return false;
    }
    // A header cut short after the signature gives the end-of-file value, as every body byte does.
    majorVersion = static_cast<uint8_t>(in.get());
    minorVersion = static_cast<uint8_t>(in.get());

    // `next` stays an int so that a 0xFF byte (255) differs from the end of the file.
    for (int next = in.get(); next != std::char_traits<char>::eof(); next = in.get()) {
        uint8_t id = static_cast<uint8_t>(next);
        if (auto block = TZX_Blocks::readBlock(id, in))
            addBlock(std::move(block));
        else
            std::cout << "Block " << std::hex << static_cast<unsigned>(id) << std::dec << " UNKNOWN!!"
                      << std::endl;
    }
    return true;
}

bool TZX_Class::saveToFile(const std::string& fileName) const {
    return writeFileReplacing(fileName, [this](std::ostream& out) {
        saveToStream(out);
        // A failed stream makes this false, which keeps writeFileReplacing() from replacing the
        // old file.
        return static_cast<bool>(out);
    });
}

// Returns no result: a failed write shows only in the state of `out`, which the caller has to
// test.
void TZX_Class::saveToStream(std::ostream& out) const {
    out.write(kSignature, kSignatureLength);
    out.put(static_cast<char>(majorVersion));
    out.put(static_cast<char>(minorVersion));
    for (const auto& block : blocks)
        out.write(reinterpret_cast<const char*>(block->getData()),
                  static_cast<std::streamsize>(block->getSize()));
}

void TZX_Class::printBlocks(int mode) const {
    const TZX_Blocks::Block* previous = nullptr;
    for (uint64_t i = 0; i < blocks.size(); ++i) {
        const TZX_Blocks::Block* block = blocks[i].get();
        std::cout << Console::EMPHASIS << "[" << std::dec << i << "] " << Console::RESET;
        // followsBinaryHeader() has already proved the type, so the static_cast below holds.
        if (followsBinaryHeader(block, previous))
            std::cout << static_cast<const TZX_Blocks::Block4B*>(block)->getKcsInfo(true);
        else
            std::cout << block->getInfo();
        std::cout << std::endl;
        if (mode == 1)
            block->hexDump();
        else if (mode == 2)
            block->hexCharDump();
        if (mode == 1 || mode == 2)
            std::cout << "----------------" << std::endl << std::endl;
        // Updated for every kind of block, so a header counts only when it stands directly before
        // its data.
        previous = block;
    }
}

#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tzx/Block.h"

// A tape: the ordered blocks of a TZX/TSX file and its revision. The container owns its blocks.
class TZX_Class {
public:
    static constexpr uint8_t kMajorVersion = 1;
    static constexpr uint8_t kMinorVersion = 21;

    // An empty tape of revision 1.21.
    TZX_Class();
    // A tape loaded from the file; one that cannot be loaded leaves the tape empty (test
    // getNumBlocks()).
    explicit TZX_Class(const std::string& fileName);
    TZX_Class(const TZX_Class&) = delete;
    TZX_Class& operator=(const TZX_Class&) = delete;
    ~TZX_Class();

    // Appends the block; the tape owns it from then on.
    void addBlock(TZX_Blocks::Block* block);
    void addBlock(std::unique_ptr<TZX_Blocks::Block> block);
    uint64_t getNumBlocks() const { return blocks.size(); }
    // The block at `index`; std::out_of_range for an index at or past the end.
    TZX_Blocks::Block* getBlock(uint64_t index) const;
    // The last block, or null for an empty tape.
    TZX_Blocks::Block* getLastBlock() const;
    // Drops and destroys the last block (nothing on an empty tape).
    void removeLastBlock();
    // No blocks, revision 1.21.
    void clear();

    uint8_t getMajorVersion() const { return majorVersion; }
    uint8_t getMinorVersion() const { return minorVersion; }

    // True when the file could be opened and starts with the TZX signature; the tape then holds its
    // blocks and revision. Unknown block IDs are reported on standard output and skipped byte by byte.
    bool loadFromFile(const std::string& fileName);
    // The same from an open stream; `fileName` names it in the header message.
    bool loadFromStream(std::istream& in, const std::string& fileName);
    // Writes the signature, the revision and every block's image, through the safe file output; false
    // when the file cannot be written whole (an existing one then stays as it was).
    bool saveToFile(const std::string& fileName) const;
    void saveToStream(std::ostream& out) const;

    // Lists the blocks: mode 0 descriptions, 1 with hexadecimal dumps, 2 with hex-and-character dumps.
    void printBlocks(int mode) const;
    void printInfo() const { printBlocks(0); }
    void printHexDump() const { printBlocks(1); }
    void printHexCharDump() const { printBlocks(2); }

private:
    uint8_t majorVersion = kMajorVersion;
    uint8_t minorVersion = kMinorVersion;
    std::vector<std::unique_ptr<TZX_Blocks::Block>> blocks;
};

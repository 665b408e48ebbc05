/*
 * Each parameterless constructor passes just its ID to the base class and prints a notice without
 * a line break, while each stream constructor lets the base class read the body by the layout that
 * kindOf gives for the ID.
 */
#include "tzx/DeprecatedBlocks.h"

#include <iostream>

namespace TZX_Blocks {

Block16::Block16() : Block(Id) {
    std::cout << "Block #16 - C64 ROM type data block [DEPRECATED]";
}

Block16::Block16(std::istream& in) : Block(kindOf(Id), in) {}

Block17::Block17() : Block(Id) {
    std::cout << "Block #17 - C64 Turbo Tape Data Block [DEPRECATED]";
}

Block17::Block17(std::istream& in) : Block(kindOf(Id), in) {}

Block34::Block34() : Block(Id) {
    std::cout << "Block #34 - Emulation info Block [DEPRECATED]";
}

Block34::Block34(std::istream& in) : Block(kindOf(Id), in) {}

Block40::Block40() : Block(Id) {
    std::cout << "Block #40 - Snapshot block [DEPRECATED]";
}

Block40::Block40(std::istream& in) : Block(kindOf(Id), in) {}

} // namespace TZX_Blocks

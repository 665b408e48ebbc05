#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include "tzx/Block.h"

namespace TZX_Blocks {

// Builds the block of kind `id` from the stream positioned just after its ID byte, consuming its
// body; null (nothing consumed) when no kind has that ID.
std::unique_ptr<Block> readBlock(uint8_t id, std::istream& in);

} // namespace TZX_Blocks

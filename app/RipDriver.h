#pragma once

#include <memory>

#include "tzx/InfoBlocks.h"

// The archive information block that opens every ripped tape, right after its text description:
// titles, publisher, authors and the rest as placeholders for the user to replace.
std::unique_ptr<TZX_Blocks::Block32> makeArchiveInfo();

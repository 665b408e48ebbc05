#pragma once

// Every block kind of a TZX/TSX tape.
#include "tzx/Block.h"
#include "tzx/Block4B.h"
#include "tzx/BlockKinds.h"
#include "tzx/ControlBlocks.h"
#include "tzx/DataBlocks.h"
#include "tzx/DeprecatedBlocks.h"
#include "tzx/InfoBlocks.h"

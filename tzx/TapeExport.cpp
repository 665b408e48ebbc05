/*
 * Collects the signal-carrying blocks that an export had to leave out, and hands the finished
 * bytes to the replacing file writer.
 */
#include "tzx/TapeExport.h"

#include <ostream>

#include "tzx/BlockKinds.h"
#include "tzx/SafeFileOutput.h"

namespace {

// The kinds that describe signal: data blocks, pulse runs, sampled recordings and the KCS block.
bool carriesSignal(uint8_t id) {
    // Any id between the two ends counts as signal, so the range holds only while those kinds stay
    // contiguous.
    return (id >= TZX_Blocks::BlockId::StandardSpeed && id <= TZX_Blocks::BlockId::GeneralizedData) ||
           id == TZX_Blocks::BlockId::KansasCityStandard;
}

} // namespace

void TapeExport::skip(uint64_t index, uint8_t id, std::string reason) {
    if (carriesSignal(id))
        skipped.push_back({index, id, std::move(reason)});
}

bool writeTapeExport(const TapeExport& tapeExport, const std::string& fileName) {
    return writeFileReplacing(fileName, [&tapeExport](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(tapeExport.bytes.data()),
                  static_cast<std::streamsize>(tapeExport.bytes.size()));
        // A failed write reaches the writer as false.
        return static_cast<bool>(out);
    });
}

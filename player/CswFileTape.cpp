/*
 * The file's header is read and checked, its pulses are counted if the header gives no number, and
 * the images of two blocks are then put together in memory and parsed by the block classes. The
 * tape is cleared only after the last check, so a refused file leaves it as it was, though
 * `header` may already be filled in.
 */
#include "player/CswFileTape.h"

#include <memory>
#include <sstream>
#include <vector>

#include "player/CswPulses.h"
#include "tzx/BlockKinds.h"
#include "tzx/ControlBlocks.h"
#include "tzx/DataBlocks.h"

namespace player {

namespace {

namespace Field = TZX_Blocks::Field;

// The block keeps its rate in three bytes, so 16777215 is the highest it can hold.
constexpr uint32_t kMaxBlockRate = (1u << 24) - 1;

// Lowest byte first: 0x1234 in a width of 2 becomes 34 12. Bits above the width are dropped, so
// callers check the range beforehand.
void put(std::string& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

} // namespace

bool loadCswAsTape(std::span<const uint8_t> file, TZX_Class& tape, CswHeader& header, std::string& problem) {
    const std::optional<CswHeader> read = CswHeader::read(file, problem);
    if (!read)
        return false;
    header = *read;
    if (header.sampleRate > kMaxBlockRate) {
        problem =
            "its sample rate of " + std::to_string(header.sampleRate) + " Hz is above what a #18 block holds";
        return false;
    }
    const std::span<const uint8_t> data = file.subspan(header.dataOffset);
    uint32_t pulses = 0;
    if (header.pulses) {
        pulses = *header.pulses;
    } else {
        // Counting stops at the largest 32-bit value, so the count cannot wrap round to 0.
        decodeCswPulses(header.compression, data.data(), data.size(), [&pulses](uint32_t) {
            ++pulses;
            return pulses != UINT32_MAX;
        });
    }
    // The length field counts what follows it: 10 bytes of pause, rate, compression and pulse
    // count, then the data. 100 data bytes give 110.
    const uint64_t blockLength = Field::CswRecording::data -
                                 Field::variablePartOf(TZX_Blocks::BlockId::CswRecording) +
                                 uint64_t{data.size()};
    if (blockLength > UINT32_MAX) {
        problem = "its data is longer than a #18 block holds";
        return false;
    }
    // The images after their IDs, as the tape file reader reads them.
    std::string level;
    put(level, 1, 4);
    // The first pulse begins with an edge, so the level set before it is the opposite one: 0 for a
    // first pulse that is high.
    level.push_back(header.firstPulseHigh ? 0 : 1);
    std::string csw;
    put(csw, blockLength, 4);
    put(csw, 0, 2); // no pause
    put(csw, header.sampleRate, 3);
    csw.push_back(static_cast<char>(header.compression));
    put(csw, pulses, 4);
    csw.append(reinterpret_cast<const char*>(data.data()), data.size());
    std::istringstream levelImage(level);
    std::istringstream cswImage(std::move(csw));
    tape.clear();
    tape.addBlock(std::make_unique<TZX_Blocks::Block2B>(levelImage));
    tape.addBlock(std::make_unique<TZX_Blocks::Block18>(cswImage));
    return true;
}

} // namespace player

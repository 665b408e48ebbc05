// Seeded fuzzing of the load walk: thousands of truncated and mutated snapshots. Each load ends with 0
// or 1 and a code that fits; every byte handed to the callback is read, so in the sanitizer build a
// read outside the snapshot or a library buffer stops the test.
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using qeltest::Bytes;
using qeltest::chunk;
using qeltest::deflated;
using qeltest::fixedFields;

// Stored before each load. It differs from all the load errors, so finding it afterwards proves
// that the load set no code.
constexpr std::uint32_t kUntouched = 0x5EED;

// Every chunk kind with data handling, with small, well-compressing images.
Bytes compactSeed() {
    // The truncation test loads one prefix for each byte of this seed, so its packed size decides
    // how long that test runs.
    const Bytes page = qeltest::ramp(16384, 1);
    const Bytes rom32 = qeltest::ramp(32768, 2);
    const Bytes rom8 = qeltest::ramp(8192, 3);
    const Bytes tape = qeltest::ramp(3000, 4);
    // Packed ahead of the list because the IF2R and TAPE chunks also carry the packed length in a
    // field, which must match the data that follows.
    const Bytes packedPage = deflated(page);
    const Bytes packedTape = deflated(tape);
    return qeltest::snapshotOf({
        chunk("CRTR", Bytes(36, 'c'), Bytes{1, 2, 3}),
        chunk("Z80R", Bytes(37, 1)),
        chunk("SPCR", Bytes(8, 2)),
        chunk("AY", Bytes(18, 3)),
        chunk("RAMP", fixedFields(3, {{8, 2, 1}, {10, 1, 5}}), packedPage),
        chunk("MFCE", fixedFields(2, {{9, 1, 2}}), deflated(rom8)),
        chunk("GSRP", fixedFields(3, {{8, 2, 1}}), deflated(rom32)),
        chunk("ROM", fixedFields(6, {{8, 2, 1}, {10, 4, 32768}}), deflated(rom32)),
        chunk("IF2R", fixedFields(4, {{8, 4, uint32_t(packedPage.size())}}), packedPage),
        chunk("IF1", fixedFields(40, {{8, 2, 2}, {46, 2, 8192}}), deflated(rom8)),
        chunk("B128", fixedFields(10, {{8, 4, 0x22}}), packedPage),
        chunk("GS", fixedFields(46, {{18, 1, 0xC0}}), deflated(rom32)),
        chunk("XTRA", Bytes(9, 9)),
        chunk("TAPE", fixedFields(28, {{10, 2, 3}, {12, 4, 3000}, {16, 4, uint32_t(packedTape.size())}}),
              packedTape),
        chunk("BDSK", fixedFields(7, {{8, 4, 3}}), deflated(qeltest::ramp(100000, 5))),
        chunk("MDRV", fixedFields(12), Bytes{'m', 0}),
    });
}

// Raw images, which are handed over in place.
Bytes rawSeed() {
    return qeltest::snapshotOf({
        chunk("RAMP", fixedFields(3, {{10, 1, 2}}), qeltest::noise(16384, 1)),
        chunk("ROM", fixedFields(6, {{10, 4, 16384}}), qeltest::noise(16384, 2)),
        chunk("IF1", fixedFields(40, {{46, 2, 8192}}), qeltest::noise(8192, 3)),
        chunk("B128", fixedFields(10, {{8, 4, 0x02}}), qeltest::noise(16384, 4)),
        chunk("TAPE", fixedFields(28, {{10, 2, 1}}), qeltest::noise(100, 5)),
        chunk("BDSK", fixedFields(7, {{8, 4, 1}}), qeltest::noise(100, 6)),
    });
}

// Offsets of the chunk heads of a well-formed snapshot.
std::vector<std::size_t> chunkOffsets(const Bytes& snapshot) {
    std::vector<std::size_t> offsets;
    // The first chunk follows the 8-byte header, and a size field counts only what comes after the
    // 8-byte chunk head. With 36 + 3 bytes in the first chunk of the compact seed, the second head
    // is at 8 + 8 + 39 = 55. The size fields are taken at their word, so pass an unmutated
    // snapshot.
    for (std::size_t offset = 8; offset + 8 <= snapshot.size();
         offset += 8 + qeltest::getLe(snapshot, offset + 4, 4)) {
        offsets.push_back(offset);
    }
    return offsets;
}

// Applies random damage to a copy of a snapshot. All choices come from one generator with a fixed
// seed, so a failing round comes back when the same build runs again. Adding, removing or
// reordering a draw changes all the mutations after it.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    // Applies one to four mutations. The heads are those of the undamaged seed and must not be
    // empty. After a cut or a shift they may point into the middle of a chunk or past the end,
    // which is why the cases that use them check the bounds first.
    Bytes mutate(Bytes snapshot, const std::vector<std::size_t>& heads) {
        const int steps = 1 + pick(4);
        // An earlier step may have cut the snapshot to nothing, and pick needs at least one
        // choice.
        for (int step = 0; step < steps && !snapshot.empty(); ++step) {
            const std::size_t head = heads[pick(heads.size())];
            switch (pick(7)) {
            case 0: // flip one bit anywhere
                snapshot[pick(snapshot.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1: // a new size field near what would fit, or anything
                if (head + 8 <= snapshot.size()) {
                    const std::uint32_t size = qeltest::getLe(snapshot, head + 4, 4);
                    // For a size of 40 this offers 0, 1, 39, 41, 20, the maximum and a random
                    // number. A size of 0 makes the third entry wrap to 0xFFFFFFFF, which is just
                    // another bad size.
                    const std::uint32_t sizes[] = {0,
                                                   1,
                                                   size - 1,
                                                   size + 1,
                                                   size / 2,
                                                   0xFFFFFFFF,
                                                   static_cast<std::uint32_t>(random_())};
                    qeltest::putLe(snapshot, head + 4, 4, sizes[pick(std::size(sizes))]);
                }
                break;
            case 2: // garble the fixed fields: flags, sizes, page numbers
                for (int i = 0; i < 3; ++i) {
                    // Reaches up to 55 bytes past the head, so with short chunks it may also hit
                    // the image data or the next chunk.
                    const std::size_t at = head + 8 + pick(48);
                    if (at < snapshot.size()) {
                        snapshot[at] = static_cast<std::uint8_t>(random_());
                    }
                }
                break;
            case 3: // cut the snapshot short
                // The + 1 lets the new length be anything from 0 to the present size, which leaves
                // the snapshot whole.
                snapshot.resize(pick(snapshot.size() + 1));
                break;
            case 4: // drop or insert a few bytes, shifting everything after
                if (pick(2) == 0) {
                    const std::size_t at = pick(snapshot.size());
                    // Removes 1 to 16 bytes, fewer near the end: with 100 bytes, a start at 95 and
                    // a wish for 10, the end is clamped to 100 and 5 go.
                    snapshot.erase(snapshot.begin() + at,
                                   snapshot.begin() + std::min(snapshot.size(), at + 1 + pick(16)));
                } else {
                    const Bytes junk = qeltest::noise(1 + pick(16), static_cast<std::uint32_t>(random_()));
                    snapshot.insert(snapshot.begin() + pick(snapshot.size() + 1), junk.begin(), junk.end());
                }
                break;
            case 5: // corrupt compressed data
                // The check keeps the unsigned subtraction below from wrapping and leaves at least
                // 9 bytes to pick from. The byte hit lies anywhere from head + 12 to the end, so
                // it may belong to a later chunk.
                if (head + 20 < snapshot.size()) {
                    snapshot[head + 12 + pick(snapshot.size() - head - 12)] ^= 0xFF;
                }
                break;
            default: // rename the chunk to another known ID
            {
                // Four bytes are copied from each entry. "GS" alone would hold only three with its
                // terminator, hence the zeros written out.
                static const char* const ids[] = {"RAMP",   "MFCE", "GSRP", "ROM\0", "IF2R", "IF1\0", "B128",
                                                  "GS\0\0", "TAPE", "BDSK", "Z80R",  "CRTR", "ZXST"};
                if (head + 4 <= snapshot.size()) {
                    std::memcpy(&snapshot[head], ids[pick(std::size(ids))], 4);
                }
                break;
            }
            }
        }
        return snapshot;
    }

private:
    // Gives an index from 0 to count - 1. A count of 0 would wrap the upper bound to the largest
    // value, so callers make sure there is something to choose from.
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    std::mt19937 random_;
};

// Loads one snapshot and checks the outcome; counts the outcomes seen.
class FuzzLoad {
public:
    // The assertions return from this method only, so a caller that loops has to test
    // HasFatalFailure itself to stop at the first bad snapshot.
    void run(const Bytes& snapshot) {
        qeltest::CallRecorder recorder;
        SetQELLastError(kUntouched);
        const std::int32_t result = recorder.load(snapshot);
        const std::uint32_t error = GetQELLastError();
        ASSERT_TRUE(result == 0 || result == 1) << result;
        if (result == 1) {
            ASSERT_EQ(error, kUntouched);
        } else {
            ASSERT_TRUE(kLoadErrors.count(error) == 1) << std::hex << error;
        }
        const std::uint8_t* begin = recorder.snapshotAddress();
        for (const qeltest::Call& call : recorder.calls) {
            const auto* chunkStart = static_cast<const std::uint8_t*>(call.chunkAddress);
            ASSERT_TRUE(chunkStart >= begin && chunkStart + call.chunk.size() <= begin + snapshot.size());
            const auto* data = static_cast<const std::uint8_t*>(call.dataAddress);
            // Data that lies elsewhere, such as an inflated image or a null pointer, skips this
            // check. Data inside the snapshot must end within its own chunk, not merely within the
            // snapshot.
            if (data >= begin && data <= begin + snapshot.size()) { // handed over in place
                ASSERT_LE(data + call.length, chunkStart + call.chunk.size());
            }
        }
        // Success is counted under 0, which is free because the library's codes start at
        // 0x20000000.
        ++outcomes[result == 1 ? 0 : error];
    }

    // Reading a code that did not occur creates an entry of 0, so the tests can compare any
    // outcome directly.
    std::map<std::uint32_t, int> outcomes;

private:
    // The file codes are absent because these loads work from memory; seeing one would be an error
    // in itself.
    const std::set<std::uint32_t> kLoadErrors = {ERR_BAD_FORMAT, ERR_BLOCK_SIZE, ERR_ZLIB, ERR_OUT_OF_MEMORY};
};

TEST(Fuzz, EveryTruncationOfASnapshot) {
    const Bytes seed = compactSeed();
    FuzzLoad fuzz;
    // Runs up to and including the full length, so the intact seed is loaded as well.
    for (std::size_t length = 0; length <= seed.size(); ++length) {
        SCOPED_TRACE(length);
        fuzz.run(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(length)));
        if (HasFatalFailure()) {
            return;
        }
    }
    // A prefix is valid when it ends right after the header or after a whole chunk. With 16 chunks
    // that gives 17 successes, the full seed among them.
    EXPECT_EQ(fuzz.outcomes[0], static_cast<int>(chunkOffsets(seed).size() + 1)); // at each chunk boundary
    EXPECT_GT(fuzz.outcomes[ERR_BAD_FORMAT], 0);
}

TEST(Fuzz, MutatedSnapshots) {
    const Bytes seeds[] = {compactSeed(), rawSeed()};
    const std::vector<std::size_t> heads[] = {chunkOffsets(seeds[0]), chunkOffsets(seeds[1])};
    Mutator mutator(20240613);
    FuzzLoad fuzz;
    for (int round = 0; round < 4000; ++round) {
        // Even rounds damage the compact seed and odd rounds the raw one; the same index picks the
        // matching heads.
        const int which = round % 2;
        const Bytes snapshot = mutator.mutate(seeds[which], heads[which]);
        SCOPED_TRACE("round " + std::to_string(round));
        fuzz.run(snapshot);
        if (HasFatalFailure()) {
            return;
        }
    }
    // The mutations reach every kind of outcome, not just the first framing check.
    EXPECT_GT(fuzz.outcomes[0], 100);
    // These minimums guard the fuzzer itself: if a change made nearly all mutations fail at the
    // same early check, the loads would still pass but these counts would drop.
    EXPECT_GT(fuzz.outcomes[ERR_BAD_FORMAT], 100);
    EXPECT_GT(fuzz.outcomes[ERR_BLOCK_SIZE], 100);
    EXPECT_GT(fuzz.outcomes[ERR_ZLIB], 100);
}

} // namespace

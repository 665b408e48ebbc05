// Every ripper declines where its kind of block does not start: no block, nothing printed, and the
// shared position where the ripper's contract leaves it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "rippers/B10_Standard_Ripper.h"
#include "rippers/B12_PureTone_Ripper.h"
#include "rippers/B13_PulseSequence_Ripper.h"
#include "rippers/B15_DirectRecording_Ripper.h"
#include "rippers/B20_Silence_Ripper.h"
#include "tests/rippers/RipperFixture.h"

namespace {

using rippers_test::expectQuietDecline;
using rippers_test::Recording;
using test_support::SignalBuilder;

using Factory = std::function<std::unique_ptr<WAV_Class::BlockRipper>(WAV_Class&)>;

template <class Ripper> Factory make() {
    return [](WAV_Class& wav) { return std::make_unique<Ripper>(wav); };
}

// `start`, `times` pulses of `repeated` samples, `end`.
std::vector<uint32_t> lengths(std::vector<uint32_t> start, uint32_t repeated = 0, uint32_t times = 0,
                              std::vector<uint32_t> end = {}) {
    start.insert(start.end(), times, repeated);
    start.insert(start.end(), end.begin(), end.end());
    return start;
}

struct Decline {
    const char* name;
    Factory ripper;
    std::vector<uint32_t> pulses;
    uint64_t position;
};

TEST(Rippers, DeclineQuietly) {
    const Decline cases[] = {
        {"direct recording at a long pulse", make<Rippers::B15_DirectRecording_Ripper>(), {300, 3, 5}, 0},
        {"silence at a short pulse", make<Rippers::B20_Silence_Ripper>(), {30, 1000}, 0},
        // 44 samples are silence by length but only 0.998 ms: consumed without a block.
        {"silence under a millisecond", make<Rippers::B20_Silence_Ripper>(), {44, 30, 30}, 1},
        {"pure tone of 49 pulses", make<Rippers::B12_PureTone_Ripper>(), lengths({}, 27, 49, {1000}), 0},
        {"pulse sequence at a long pulse", make<Rippers::B13_PulseSequence_Ripper>(), {45, 30, 30}, 0},
        // A pilot of 99 pulses, one too few, with syncs and a byte.
        {"standard speed pilot of 99 pulses", make<Rippers::B10_Standard_Ripper>(),
         lengths({}, 27, 99, {8, 9, 11, 11, 22, 22, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 1000}),
         0},
    };
    for (const Decline& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording(SignalBuilder(44100).pulses(c.pulses));
        const std::unique_ptr<WAV_Class::BlockRipper> ripper = c.ripper(recording.wav);
        expectQuietDecline(*ripper, c.position);
    }
}

} // namespace

// The page of a hand-made rip: self-contained, one timeline entry per block, one picture for each of
// the first events of each kind with the rest counted, the pictures' stretches around their events.

#include <gtest/gtest.h>

#include <regex>

#include "report/HtmlPage.h"

namespace {

// Checks the HTML page of a rip by counting and finding pieces of its text, and checks which
// stretch of the recording each event picture covers. Rip supplies the block records and the
// report built from them, evenPulses a tape on which pulse k starts at sample 10 * k, so expected
// positions can be worked out by hand. EventPictures chooses the events and their stretches first;
// levels and samples are filled in afterwards. HtmlPage then joins report and pictures into one
// text.
size_t count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// 1000 pulses of 10 samples each.
PulseList evenPulses() {
    PulseList pulses;
    pulses.lengths.assign(1000, 10);
    // One start in kPulsesPerStart is stored, and it must equal the sum of the lengths before it,
    // k * 10.
    for (uint64_t k = 0; k < 1000; k += PulseStarts::kPulsesPerStart)
        pulses.keptStarts.push_back(static_cast<uint32_t>(k * 10));
    return pulses;
}

struct Rip {
    std::vector<BlockRecord> records;
    JsonReport report{{"-wav", "<tape & co>.wav"}, "standard", "<tape & co>.wav"};

    Rip() {
        records.resize(3);
        records[0].id = 0x4B;
        records[0].placement = Placement::Block;
        records[0].lastSample = 4999;
        // Six bad bits, at pulses 100 to 150, so that a limit of 4 per kind leaves 2 out.
        for (uint64_t k = 100; k < 160; k += 10) {
            RipEvent bad;
            bad.kind = RipEventKind::BadBit;
            bad.pulse = k;
            // Must be the start of the same pulse in evenPulses: pulse 100 starts at sample 1000.
            bad.sample = k * 10;
            records[0].events.push_back(bad);
        }
        records[1].placement = Placement::Declined;
        records[1].firstSample = records[1].lastSample = 6000;
        RipEvent refused;
        refused.kind = RipEventKind::SyncRefused;
        refused.pulse = 600;
        refused.sample = 6000;
        records[1].events = {refused};
        records[2].id = 0x10;
        records[2].placement = Placement::Block;
        records[2].firstSample = 6000;
        records[2].lastSample = 9999;
        report.setRecording({"<tape & co>.wav", true, 44100, 8, 1, 10000});
        report.setBlocks(records);
    }
};

TEST(HtmlPage, TimelinePicturesAndCounts) {
    const Rip rip;
    EventPictures pictures(rip.records, evenPulses(), 10000, 4);
    // Four of the six bad bits and the single refused sync make five.
    ASSERT_EQ(pictures.getPictures().size(), 5u);
    const std::string page = HtmlPage(rip.report, pictures, nullptr).text();
    EXPECT_EQ(count(page, "<rect class=\"block "), 3u);
    EXPECT_EQ(count(page, "<figure class=\"event\""), 5u);
    EXPECT_EQ(count(page, "<svg class=\"picture\""), 5u);
    EXPECT_NE(page.find("bad bit: 6 events, pictures of the first 4, 2 left out"), std::string::npos);
    EXPECT_NE(page.find("sync refused: 1 event</h3>"), std::string::npos);
    // Self-contained: nothing fetched, and the recording's name escaped.
    EXPECT_EQ(count(page, "src=|<link|url\\(|https?:|@import"), 0u);
    EXPECT_NE(page.find("<h1>&lt;tape &amp; co&gt;.wav</h1>"), std::string::npos);
    EXPECT_EQ(page.find("<tape"), std::string::npos);
}

TEST(HtmlPage, StretchesAroundTheEvents) {
    const Rip rip;
    EventPictures pictures(rip.records, evenPulses(), 10000);
    const EventPictures::Picture* first = pictures.find(0, 0);
    ASSERT_NE(first, nullptr);
    // Pulse 100 with the pulses before and after it.
    EXPECT_EQ(first->firstSample, (100 - EventPictures::kPulsesBefore) * 10);
    EXPECT_EQ(first->samples.size(), (EventPictures::kPulsesBefore + EventPictures::kPulsesAfter + 1) * 10);
    EXPECT_EQ(first->firstPulse, 100 - EventPictures::kPulsesBefore);
    EXPECT_EQ(first->pulseStarts.front(), first->firstSample);
    EXPECT_EQ(first->pulseStarts.size(), EventPictures::kPulsesBefore + EventPictures::kPulsesAfter + 1);
    // The samples and levels are filled from where the stretch lies.
    std::vector<int8_t> conditioned(10000);
    // Ten samples per pulse, negative on even pulses and positive on odd ones.
    for (size_t i = 0; i < conditioned.size(); ++i)
        conditioned[i] = (i / 10) % 2 ? 40 : -40;
    pictures.takeLevels(conditioned.data(), conditioned.size());
    pictures.takeSamples([](uint64_t from, std::span<float> out) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<float>(from + i);
    });
    // The stretch begins with pulse 100 - kPulsesBefore, which is negative only while
    // kPulsesBefore is even; index 10 is the first sample of the next pulse, with the other sign.
    EXPECT_EQ(first->levels[0], -1);
    EXPECT_EQ(first->levels[10], 1);
    // The callback writes each sample's own index, so the value proves where it was read from.
    EXPECT_EQ(first->samples[5], static_cast<float>(first->firstSample + 5));
    EXPECT_EQ(pictures.find(2, 0), nullptr);
}

TEST(HtmlPage, NamesThatAreNoUtf8) {
    // A valid two-byte sequence passes unchanged, while each byte that fits no sequence becomes
    // U+FFFD: one for FF, two for E0 80, as 80 may not follow E0. The space after \xFF matters,
    // since a hex escape would take the c as another digit.
    EXPECT_EQ(htmlEscaped("a\xC3\xA9 b\xFF c\xE0\x80 \"'"),
              "a\xC3\xA9 b\xEF\xBF\xBD c\xEF\xBF\xBD\xEF\xBF\xBD &quot;&#39;");
}

} // namespace

/*
 * Picks the events that get a picture and works out which samples and pulses each one spans. The
 * constructor walks the records once, counts the events by kind and sizes the buffer of each
 * chosen stretch. takeLevels and takeSamples then fill those stretches, in either order, relying
 * on the sizes and first samples set by the constructor. Lookups go from a record and event index
 * through a map to a place in the picture list.
 */
#include "report/EventPictures.h"

#include <algorithm>

EventPictures::EventPictures(const std::vector<BlockRecord>& records, const PulseList& pulses,
                             uint64_t sampleCount, size_t perKind)
    : perKind(perKind) {
    const PulseStarts starts = pulses.starts();
    const uint64_t pulseCount = pulses.size();
    for (size_t b = 0; b < records.size(); ++b) {
        for (size_t e = 0; e < records[b].events.size(); ++e) {
            const RipEvent& event = records[b].events[e];
            KindCount& count = counts[event.kind];
            ++count.total;
            // An event past the limit still raises the total: with perKind 30, the 45th event of a
            // kind leaves total 45 and shown 30.
            if (count.shown == perKind || sampleCount == 0)
                continue;
            ++count.shown;
            Picture picture;
            picture.block = b;
            picture.event = e;
            // The pulses around the event, cut to the samples nearest it.
            uint64_t first = event.sample > kMaxSamplesAside ? event.sample - kMaxSamplesAside : 0;
            uint64_t end = std::min(sampleCount, event.sample + kMaxSamplesAside + 1);
            if (pulseCount != 0) {
                const uint64_t at = std::min(event.pulse, pulseCount - 1);
                const uint64_t firstPulse = at > kPulsesBefore ? at - kPulsesBefore : 0;
                const uint64_t lastPulse = std::min(pulseCount - 1, at + kPulsesAfter);
                first = std::max<uint64_t>(first, starts[firstPulse]);
                end = std::min<uint64_t>(end, uint64_t{starts[lastPulse]} + pulses.lengths[lastPulse]);
                // When the pulses chosen and the sample window do not meet, the stretch still gets
                // one sample at first, if the recording reaches that far.
                end = std::max(end, std::min(sampleCount, first + 1));
                // The pulses that overlap [first, end).
                uint64_t k = firstPulse;
                while (k + 1 < pulseCount && starts[k + 1] <= first)
                    ++k;
                picture.firstPulse = k;
                for (uint64_t start = starts[k]; k < pulseCount && start < end;
                     start += pulses.lengths[k++]) {
                    picture.pulseStarts.push_back(start);
                    picture.pulseLengths.push_back(pulses.lengths[k]);
                }
            }
            picture.firstSample = std::min(first, sampleCount - 1);
            picture.samples.resize(std::max<uint64_t>(end, picture.firstSample + 1) - picture.firstSample);
            // Keeps an index, not a pointer, as push_back may move the pictures already stored.
            byEvent[{b, e}] = pictures.size();
            pictures.push_back(std::move(picture));
        }
    }
}

const EventPictures::Picture* EventPictures::find(size_t block, size_t event) const {
    const auto it = byEvent.find({block, event});
    return it == byEvent.end() ? nullptr : &pictures[it->second];
}

void EventPictures::takeLevels(const int8_t* conditioned, uint64_t sampleCount) {
    for (Picture& picture : pictures) {
        picture.levels.assign(picture.samples.size(), 0);
        // Samples at or past sampleCount keep the level 0 assigned above.
        for (size_t i = 0; i < picture.levels.size() && picture.firstSample + i < sampleCount; ++i) {
            const uint8_t level = PulseLevel::of(conditioned[picture.firstSample + i]);
            picture.levels[i] = level == PulseLevel::high ? 1 : level == PulseLevel::low ? -1 : 0;
        }
    }
}

void EventPictures::takeSamples(const std::function<void(uint64_t first, std::span<float> out)>& read) {
    for (Picture& picture : pictures)
        read(picture.firstSample, picture.samples);
}

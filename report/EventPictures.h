#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "wav/BlockRecord.h"
#include "wav/PulseList.h"

// The events of a rip that its page draws, each with the stretch of the recording around it: the first
// events of each kind in tape order, so that a tape with thousands of them still makes a page of a
// bounded size. The stretches are chosen from the pulse list; the samples in them are filled in
// afterwards from the recording (the front ends overwrite the samples they condition in place, so the
// original ones are read again from the file) and from the front end's level decision.
class EventPictures {
public:
    static constexpr size_t kPicturesPerKind = 30;
    // The pulses drawn before and after the event's pulse, and the most samples on each side of it.
    static constexpr uint64_t kPulsesBefore = 36;
    static constexpr uint64_t kPulsesAfter = 40;
    static constexpr uint64_t kMaxSamplesAside = 1500;

    struct Picture {
        size_t block = 0; // the record, and the event in it
        size_t event = 0;
        uint64_t firstSample = 0;   // the stretch drawn, of `samples.size()` samples
        std::vector<float> samples; // the recording as its file holds it, as fractions of full scale
        std::vector<int8_t> levels; // the front end's decision: -1 low, 1 high, 0 neither
        // The pulses that overlap the stretch: the first one's index, then each one's start and length.
        uint64_t firstPulse = 0;
        std::vector<uint64_t> pulseStarts;
        std::vector<uint32_t> pulseLengths;
    };

    // How many events of a kind the rip has, and how many of them have a picture.
    struct KindCount {
        size_t total = 0;
        size_t shown = 0;
    };

    EventPictures(const std::vector<BlockRecord>& records, const PulseList& pulses, uint64_t sampleCount,
                  size_t perKind = kPicturesPerKind);

    const std::vector<Picture>& getPictures() const { return pictures; }
    size_t getPerKind() const { return perKind; }
    const std::map<RipEventKind, KindCount>& getCounts() const { return counts; }
    // The picture of event `event` of record `block`; null when it has none.
    const Picture* find(size_t block, size_t event) const;

    // Fills each stretch's levels from the conditioned samples (signed bytes), and its samples through
    // `read(first, out)`, which fills out.size() samples from `first` on.
    void takeLevels(const int8_t* conditioned, uint64_t sampleCount);
    void takeSamples(const std::function<void(uint64_t first, std::span<float> out)>& read);

private:
    size_t perKind;
    std::vector<Picture> pictures;
    std::map<RipEventKind, KindCount> counts;
    std::map<std::pair<size_t, size_t>, size_t> byEvent;
};

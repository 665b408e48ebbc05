// The hook of the front ends that decide the levels themselves instead of the conditioning.
#include "wav/WAV_Class.h"

void WAV_Class::rewriteAsLevels(const std::function<void(std::span<uint8_t> samples)>& decide) {
    decide(std::span<uint8_t>(samples.data(), static_cast<size_t>(sampleCount)));
    signedSamples = true;
    samplesChanged();
}

/*
 * Gives block rippers their common tools for walking a recording's pulses: one cursor, pulseIndex,
 * that the skipping methods only move forward, and helpers that turn pulse numbers into times,
 * text and events. The constructor fetches the pulses first, since the other methods read them.
 * Events gather in `record` until takeRecord() hands them over and starts an empty one.
 */
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "console/Console.h"
#include "wav/WAV_Class.h"

// Keeps pointers to the header and samples of `wav`, which must therefore outlive the ripper and
// not reallocate its samples meanwhile.
WAV_Class::BlockRipper::BlockRipper(WAV_Class& wav)
    : header(&wav.header), samples(reinterpret_cast<const int8_t*>(wav.samples.data())),
      sampleCount(wav.sampleCount), recording(wav) {
    pulseIndex = 0;
    detectPulses();
}

void WAV_Class::BlockRipper::detectPulses() {
    pulses = recording.getPulses();
    pulseLengths = pulses->lengths;
    pulseStarts = pulses->starts();
}

// A pulse is "valid" here when it is too long to be data, so skipValidPulses() passes over silence
// and skipInvalidPulses() over shorter pulses.
bool WAV_Class::BlockRipper::checkPulse(uint32_t k) {
    return !outOfRange(k) && pulseLengths[k] > kMaxDataPulseSamples;
}

// Returns the length in samples of the pulses passed and leaves the cursor on the first pulse of
// the other sort, or at pulseCount() when none is left.
uint32_t WAV_Class::BlockRipper::skipPulsesWhile(bool valid) {
    uint32_t sum = 0;
    while (pulseIndex < pulseCount() && checkPulse(static_cast<uint32_t>(pulseIndex)) == valid)
        sum += pulseLengths[pulseIndex++];
    return sum;
}

uint32_t WAV_Class::BlockRipper::skipValidPulses() {
    return skipPulsesWhile(true);
}

uint32_t WAV_Class::BlockRipper::skipInvalidPulses() {
    return skipPulsesWhile(false);
}

void WAV_Class::BlockRipper::nextPulse() {
    if (pulseIndex < pulseCount())
        ++pulseIndex;
}

float WAV_Class::BlockRipper::pulseTime(uint32_t k) const {
    if (pulseStarts.empty())
        return 0.0f;
    const uint64_t last = pulseStarts.size() - 1;
    // A number past the end gives the start of the last pulse. A start of 22050 at 44100 samples
    // per second is 0.5 s.
    const uint32_t start = pulseStarts[std::min<uint64_t>(k, last)];
    return static_cast<float>(start) / static_cast<float>(header->SamplesxSec);
}

uint8_t WAV_Class::BlockRipper::sampleLevel(int32_t position) const {
    if (position < 0 || static_cast<uint64_t>(position) >= sampleCount)
        return levelNone;
    return PulseLevel::of(samples[position]);
}

bool WAV_Class::BlockRipper::isLowSample(int32_t position) const {
    return sampleLevel(position) == levelLow;
}

bool WAV_Class::BlockRipper::isHighSample(int32_t position) const {
    return sampleLevel(position) == levelHigh;
}

void WAV_Class::BlockRipper::printTimePrefix(uint64_t k) const {
    std::cout << Console::TIME << "[";
    // Limited before narrowing, as 2^32 would otherwise wrap to 0 and show the start of the
    // recording.
    Console::printSeconds(pulseTime(static_cast<uint32_t>(std::min<uint64_t>(k, UINT32_MAX))));
    std::cout << "s] " << Console::RESET;
}

std::string WAV_Class::BlockRipper::pulseLengthList(uint64_t first, uint32_t count,
                                                    MissingPulses missing) const {
    std::ostringstream text;
    text << std::dec << " [";
    for (uint64_t k = first; k < first + count; ++k) {
        const bool exists = k < pulseCount();
        if (!exists && missing == MissingPulses::LeftOut)
            break;
        // With lengths 20 and 21 left and a count of 4, the list reads [20 21 0 0], or [20 21]
        // with LeftOut.
        text << (k == first ? "" : " ") << (exists ? pulseLengths[k] : 0);
    }
    text << "]";
    return text.str();
}

uint32_t WAV_Class::BlockRipper::skipSilence(uint32_t longestMs) {
    const uint64_t first = pulseIndex;
    const uint32_t silenceSamples = skipValidPulses();
    const float ms = static_cast<float>(silenceSamples) * 1000.0f / static_cast<float>(header->SamplesxSec);
    // The limit caps only the result, not the pulses skipped: 66150 samples at 44100 per second
    // are 1500 ms, returned as 1000 if longestMs is 1000. Less than 1 ms gives 0 and prints
    // nothing, yet the cursor has moved.
    const uint32_t pauseMs = ms >= static_cast<float>(longestMs) ? longestMs : static_cast<uint32_t>(ms);
    if (pauseMs != 0) {
        printTimePrefix(first);
        std::cout << "Skip silence (" << static_cast<float>(pauseMs) / 1000.0f << "sec)" << '\n';
    }
    return pauseMs;
}

void WAV_Class::BlockRipper::printByteLine(uint64_t k, uint64_t position, uint8_t byte) const {
    printTimePrefix(k);
    // The casts print the byte as a number, not a character, and std::dec keeps later output from
    // staying hexadecimal.
    std::cout << Console::EMPHASIS << "Pos:[0x" << std::hex << position << "] Detected BYTE #"
              << static_cast<unsigned>(byte) << std::dec << " (" << static_cast<unsigned>(byte) << ")"
              << Console::RESET << '\n';
}

// The caller fills in the other fields through the reference at once, because the next event may
// reallocate the vector and leave it dangling.
RipEvent& WAV_Class::BlockRipper::noteEvent(RipEventKind kind, uint64_t k) {
    RipEvent& event = record.events.emplace_back();
    event.kind = kind;
    if (!pulseStarts.empty()) {
        const uint64_t pulse = std::min<uint64_t>(k, pulseStarts.size() - 1);
        event.pulse = pulse;
        event.sample = pulseStarts[pulse];
    }
    return event;
}

BlockRecord WAV_Class::BlockRipper::takeRecord() {
    BlockRecord taken = std::move(record);
    // Moving leaves plain fields such as `id` and the optionals set, so a fresh record keeps them
    // out of the next attempt.
    record = BlockRecord{};
    return taken;
}

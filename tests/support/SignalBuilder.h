#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "wav/WAV_Class.h"

namespace test_support {

// How far a recording built in memory is taken through the conditioning.
enum class Conditioning {
    None,   // offset binary, as right after loading the WAV file
    Signed, // toSigned() only, as with normalisation and envelope filter switched off
    Full,   // normalize(), toSigned(), envelopeFilter(): what the rippers see in a default run
};

// Builds the recording of a tape from what is on it: pulses (a square wave whose level alternates
// between +amplitude and -amplitude, starting high), silences at the zero line and raw samples.
//
//     WAV_Class wav = SignalBuilder(44100).repeat(27, 3000).pulses({13, 11}).silence(22050)
//                         .toWavClass(Conditioning::Signed);
//
// The pulse detector drops the stretch after the last level change, so by default the output ends
// with a closing edge: 2 samples at the level the next pulse would have. Every pulse given is then in
// the pulse list with exactly its length, and a silence counts toward the pulse before it, as on a real
// tape; a silence at the very start is a pulse of its own. With Conditioning::Full the smoothing moves
// the first edge after a silence one sample earlier (silence(100).pulses({10, 20}) gives 99, 11, 20);
// square-wave pulses at the default amplitude keep their lengths otherwise.
class SignalBuilder {
public:
    explicit SignalBuilder(uint32_t sampleRate = 44100, uint16_t bitsPerSample = 8);

    // Level of the pulses that follow (default 100); the sign alternates pulse by pulse.
    SignalBuilder& amplitude(int8_t level);
    // The next pulse is low instead of high.
    SignalBuilder& startLow();
    SignalBuilder& pulse(uint32_t lengthSamples);
    // A pulse at an explicit signed level; the pulse after it takes the opposite sign.
    SignalBuilder& pulse(uint32_t lengthSamples, int8_t level);
    SignalBuilder& pulses(std::initializer_list<uint32_t> lengthsSamples);
    SignalBuilder& pulses(const std::vector<uint32_t>& lengthsSamples);
    SignalBuilder& repeat(uint32_t lengthSamples, uint32_t count);
    SignalBuilder& silence(uint32_t lengthSamples);
    // Samples taken as they are (signed, zero line 0); the alternation of the pulses is not changed.
    SignalBuilder& raw(const std::vector<int8_t>& samples);
    // Whether the closing edge is appended (default true).
    SignalBuilder& closingEdge(bool on);

    uint32_t sampleRate() const { return rate; }
    // The recording as signed 8-bit samples, closing edge included.
    std::vector<int8_t> signedSamples() const;
    // A canonical PCM mono WAV file: 8-bit offset binary, or 16-bit with each sample times 256 (which
    // loads back to the same 8-bit value).
    std::vector<uint8_t> wavFileBytes() const;
    bool toWavFile(const std::string& path) const;
    // The recording as it is in memory after loading the WAV file and the conditioning asked for.
    WAV_Class toWavClass(Conditioning conditioning) const;

private:
    uint32_t rate;
    uint16_t bits;
    int8_t level = 100;
    bool nextHigh = true;
    bool closing = true;
    std::vector<int8_t> body;
};

} // namespace test_support

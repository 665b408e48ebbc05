#pragma once

#include <cstdint>
#include <vector>

#include "decode/FineStretch.h"
#include "wav/MainsHum.h"
#include "wav/SampleStream.h"

// What the decoding front end learns of a whole recording before it decodes any of it: the noise level,
// a signal amplitude per block of 10 ms, which blocks are quiet, and the bursts between long silences,
// which are decoded independently.
//
// It reads the samples at the recording's full resolution, as v in sample units of 8 bits (128 of them
// to full scale), less the mains hum where the recording has one; a quiet recording of finer samples
// is read with a gain, a power of two, that brings its signal up to the levels of a loud one.
class BurstSurvey {
public:
    // A burst of signal with the silence around it, decoded on its own: the recording is cut at block
    // boundaries inside silences of 100 ms or more. A burst that lies wholly inside a long silence holds no
    // signal and is not decoded at all.
    struct Burst {
        uint64_t begin;
        uint64_t end;
        bool decode;
    };

    // The stream must outlive the survey.
    explicit BurstSurvey(const SampleStream& samples);

    uint64_t sampleCount() const { return totalSamples; }
    uint32_t sampleRate() const { return samplesPerSecond; }
    double noiseSigma() const { return sigma; }
    // The mean of v over the whole recording.
    double overallMean() const { return meanValue; }
    uint32_t blockSamples() const { return samplesPerBlock; }
    // Amplitude of the signal assumed in each block, in sample units.
    const std::vector<double>& blockAmplitudes() const { return amplitude; }
    // The amplitude is also measured in fine blocks of about a millisecond, a whole share of a block, so
    // that the decoder can follow a dip of the signal (worn oxide) that still holds signal above the noise.
    uint32_t fineBlockSamples() const { return samplesPerFineBlock; }
    // The amplitude the decoder assumes in fine block f: that of its block, or in a dip its own.
    double fineAmplitude(uint64_t f) const;
    // Whether block j shows no signal of its own (its local amplitude is small beside the slow one).
    bool isQuietBlock(uint64_t j) const { return quiet[j]; }
    const std::vector<Burst>& bursts() const { return burstList; }

    // The values of the samples [from, to), clipped to the recording, in fine steps.
    FineStretch read(uint64_t from, uint64_t to) const;
    static constexpr int32_t kFineSteps = FineStretch::kFineSteps;
    // The mains frequency of the hum taken out, 0 for none.
    uint32_t humHz() const { return hum.mainsHz(); }
    // The gain the samples are read with: 1, or a power of two for a quiet recording of finer samples.
    int32_t gain() const { return valueGain; }
    // h: half the 10 ms window of the moving means.
    uint32_t halfWindowSamples() const { return samplesPerHalfWindow; }

private:
    // The own amplitude of fine block f where it lies in a dip, infinity elsewhere.
    double dipAmplitude(uint64_t f) const;
    bool steadyDip(uint64_t f, double own) const;
    void chooseGain();
    void measureHum();
    void measureNoiseAndPower();
    void measureColouredNoise();
    void estimateAmplitudes();
    void cutBursts();

    const SampleStream& samples;
    MainsHum hum;
    int32_t valueGain = 1;
    uint64_t totalSamples;
    uint32_t samplesPerSecond;
    uint32_t samplesPerHalfWindow;
    uint32_t samplesPerBlock; // B
    uint32_t samplesPerFineBlock;
    // The power of each fine block about its own mean, and its fourth moment about that mean.
    std::vector<float> finePower;
    std::vector<float> fineFourthMoment;
    double sigma = 1.0;
    // How far above the noise the power of 5 blocks of coloured noise reaches (0 for white noise).
    double quietSpreadPower = 0.0;
    double meanValue = 0.0;
    std::vector<double> blockPower;
    std::vector<double> blockFourthMoment;
    std::vector<double> amplitude;
    std::vector<double> slowAmplitude;
    std::vector<bool> quiet;
    std::vector<Burst> burstList;
};

#pragma once

#include <cstdint>
#include <span>
#include <vector>

// What the decoding front end learns of a whole recording before it decodes any of it: the noise level,
// a signal amplitude per block of 10 ms, which blocks are quiet, and the pieces between long silences,
// which are decoded independently.
//
// The samples are offset binary as loaded (128 is the zero line); v = sample - 128.
class DecoderConditioning {
public:
    // A stretch of the recording decoded on its own; pieces cut the recording at block boundaries inside
    // silences of 100 ms or more. A piece that lies wholly inside a long silence is not decoded at all.
    struct Piece {
        uint64_t begin;
        uint64_t end;
        bool decode;
    };

    DecoderConditioning(const uint8_t* samples, uint64_t sampleCount, uint32_t sampleRate);

    uint64_t sampleCount() const { return count; }
    double noiseSigma() const { return sigma; }
    // The mean of v over the whole recording.
    double overallMean() const { return meanValue; }
    uint32_t blockLength() const { return block; }
    // Amplitude of the signal assumed in each block, in sample units.
    const std::vector<double>& blockAmplitudes() const { return amplitude; }
    // Whether block j shows no signal of its own (its local amplitude is small beside the slow one).
    bool isQuietBlock(uint64_t j) const { return quiet[j]; }
    const std::vector<Piece>& pieces() const { return pieceList; }

    // The moving mean of v over [i-h, i+h] (clipped at the ends of the recording) for i in [from, to).
    std::vector<double> movingMean(uint64_t from, uint64_t to, uint64_t h) const;
    int sampleValue(uint64_t i) const { return samples[i] - 128; }
    uint8_t sampleByte(uint64_t i) const { return samples[i]; }
    uint32_t halfWindowLength() const { return halfWindow; }

private:
    void measureNoiseAndPower();
    void estimateAmplitudes();
    void cutPieces();

    const uint8_t* samples;
    uint64_t count;
    uint32_t halfWindow; // h: half the 10 ms window of the moving means
    uint32_t block;      // B: samples per amplitude block
    double sigma = 1.0;
    double meanValue = 0.0;
    std::vector<double> blockPower;
    std::vector<double> amplitude;
    std::vector<double> slowAmplitude;
    std::vector<bool> quiet;
    std::vector<Piece> pieceList;
};

// The centred signal x = v - c of one piece, stretch by stretch in order, so that a long piece is never
// held whole. The centre c lies halfway between the high and the low level of the samples within h that
// carry a signal (their power over 2.5 ms before and after each exceeds the noise by half the power of the
// amplitude);
// where too few do, or they show one level only, or one of the two levels is the centre known already
// (one level of a lone pulse beside the zero line), it is the centre of the last sample before in the
// piece that has one, else of the first after (within about 24 s at 44.1 kHz), else the mean of the
// recording. So a held level stays a level
// and a silence at the zero line stays at zero.
class PieceConditioner {
public:
    PieceConditioner(const DecoderConditioning& conditioning, const DecoderConditioning::Piece& piece);

    // The next stretch of the centred signal; empty at the end of the piece.
    std::span<const float> next();

private:
    // The low and high levels of the active samples around each sample of [from, to), NaN where they
    // cannot be told.
    void levelsOf(uint64_t from, uint64_t to, std::vector<double>& lows, std::vector<double>& highs) const;
    // The centre those levels give, NaN where the centre known so far holds.
    double centreOf(double low, double high) const;

    const DecoderConditioning& conditioning;
    DecoderConditioning::Piece piece;
    uint64_t computed; // samples of the piece whose centre has been worked out
    double lastCentre;
    // The samples v at the start of the piece that wait for its first known centre.
    std::vector<float> waitingValues;
    std::vector<float> out;
};

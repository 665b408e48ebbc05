#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

#include "tzx/Block.h"

// The kinds that carry signal: data blocks, pulse runs, sampled recordings and silence. Durations are
// T-states of the 3.5 MHz clock, pauses milliseconds. Each kind also has a constructor from a stream
// positioned just after its ID byte, which reads the block's body.
namespace TZX_Blocks {

// #10 standard speed data block: pause, 16-bit length, data.
class Block10 : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::StandardSpeed;
    // `length` data bytes (at most 65535) followed by `pauseMs` of silence.
    Block10(uint16_t pauseMs, const uint8_t* data, uint32_t length);
    Block10(uint16_t pauseMs, const std::vector<uint8_t>& data);
    explicit Block10(std::istream& in);
    std::string getInfo() const override;
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }
    // The data bytes, flag and checksum included, as far as the image holds them.
    std::span<const uint8_t> getDataBytes() const;
};

// #11 turbo speed data block.
class Block11 : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::TurboSpeed;
    // Pulse lengths in T-states, the pilot tone length in pulses, the bits used in the last data byte.
    Block11(uint16_t pilotTStates, uint16_t sync1TStates, uint16_t sync2TStates, uint16_t zeroTStates,
            uint16_t oneTStates, uint16_t pilotPulses, uint8_t usedBits, uint16_t pauseMs,
            const uint8_t* data, uint32_t length);
    explicit Block11(std::istream& in);
    std::string getInfo() const override;
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }

    // The timing fields, in T-states and pulses.
    struct Timings {
        uint16_t pilotTStates, sync1TStates, sync2TStates, zeroTStates, oneTStates, pilotPulses;
        uint8_t usedBits;
    };
    Timings getTimings() const;
    // The data bytes, as far as the image holds them.
    std::span<const uint8_t> getDataBytes() const;
};

// #12 pure tone: `pulseCount` pulses of `pulseTStates` each.
class Block12 : public Block {
public:
    static constexpr uint8_t Id = BlockId::PureTone;
    Block12(uint16_t pulseTStates, uint16_t pulseCount);
    explicit Block12(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #13 sequence of pulses of various lengths.
class Block13 : public Block {
public:
    static constexpr uint8_t Id = BlockId::PulseSequence;
    // `pulseCount` (taken modulo 256) pulse lengths in T-states.
    Block13(uint32_t pulseCount, const uint16_t* pulseTStates);
    // The pulses of the list (at most 255).
    explicit Block13(const std::vector<uint16_t>& pulseTStates);
    explicit Block13(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
};

// #14 pure data block.
class Block14 : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::PureData;
    Block14(uint16_t zeroTStates, uint16_t oneTStates, uint8_t usedBits, uint16_t pauseMs,
            const uint8_t* data, uint32_t length);
    explicit Block14(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }
};

// #15 direct recording: one bit per sample.
class Block15 : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::DirectRecording;
    // `tStatesPerSample` T-states per sample, `usedBits` samples in the last byte (8 for a full byte),
    // `length` bytes of samples.
    Block15(uint16_t tStatesPerSample, uint16_t pauseMs, uint8_t usedBits, const uint8_t* data,
            uint32_t length);
    Block15(uint16_t tStatesPerSample, uint16_t pauseMs, uint8_t usedBits, const std::vector<uint8_t>& data);
    explicit Block15(std::istream& in);
    std::string getInfo() const override;
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }
};

// #18 CSW recording block, carried as bytes.
class Block18 : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::CswRecording;
    // Not buildable from parameters: says so on standard output and holds no image.
    Block18();
    explicit Block18(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }
};

// #19 generalized data block, carried as bytes.
class Block19 : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::GeneralizedData;
    // Not buildable from parameters: says so on standard output and holds no image.
    Block19();
    explicit Block19(std::istream& in);
    std::string getInfo() const override { return describeKind(); }
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }
};

// #20 pause (silence); a pause of 0 stops the tape.
class Block20 : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::Pause;
    explicit Block20(uint16_t pauseMs);
    explicit Block20(std::istream& in);
    std::string getInfo() const override;
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }
};

} // namespace TZX_Blocks

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rippers/StandardTolerance.h"
#include "tzx/KcsFraming.h"

// Which way leads from the samples to the pulse list: the normalise / envelope path with fixed
// thresholds, the adaptive trigger of -robust, or the decoder of -decode.
enum class FrontEnd : uint8_t { Standard, Robust, Decode };

// Which signal of a multi-channel or wider WAV is ripped (-ch); None keeps the canonical reader.
enum class ChannelChoice : uint8_t { None, Left, Right, Mix };

// The switch values of one run. Written only while the command line is read, read-only afterwards.
// verbose, interactive and predictive are held by the ripper base as class-wide values instead.
struct Settings {
    bool normalize = true;
    bool saveNormalized = false;
    bool envelope = true;
    bool saveEnvelope = false;
    bool onlyDirectRecording = false;
    uint8_t kcsZeroPulses = KcsFraming::msx().zeroPulses;
    uint8_t kcsOnePulses = KcsFraming::msx().onePulses;
    uint8_t kcsLeadingValue = KcsFraming::msx().leadingValue;
    uint8_t kcsTrailingValue = KcsFraming::msx().trailingValue;
    uint8_t kcsLeadingBits = KcsFraming::msx().leadingBits;
    uint8_t kcsTrailingBits = KcsFraming::msx().trailingBits;
    uint8_t kcsMsbFirst = KcsFraming::msx().msbFirst;
    bool showInfo = false;
    bool dumpHexChar = false;
    bool dumpHex = false;
    std::string wavFileName;
    std::string tsxFileName;
    bool wavSwitchSeen = false;
    bool tsxSwitchSeen = false;

    // Switches of the -h2 page; their defaults keep the behaviour of the pages above.
    FrontEnd frontEnd = FrontEnd::Standard;
    uint32_t lowPassHz = 6000; // low-pass corner of -robust; 0 switches it off
    bool noPilot = false;      // KCS blocks may start without a pilot tone
    ChannelChoice channel = ChannelChoice::None;
    std::string casFileName;    // MSX blocks also written as a CAS file
    std::string tapFileName;    // standard speed blocks also written as a TAP file
    std::string cswFileName;    // the pulses (of the rip, or of the tape played) as a CSW file
    unsigned threads = 0;       // threads of the audio passes; 0 follows the machine
    std::string reportFileName; // the JSON report of the rip (-report)
    std::string labelsFileName; // the Audacity label track of the rip (-labels)
    std::string htmlFileName;   // the page of the rip (-html)
    bool turbo = false;         // blocks of the ROM's scheme at any timing, as #11 (-turbo)
    // How far, in percent, the pilot tone of a ZX block may lie from the ROM's (-speed).
    uint32_t speedPercent = Rippers::StandardTolerance::kDefaultSpeedPercent;

    // The arguments as given, after the program's name, for the report.
    std::vector<std::string> arguments;

    // The framing of the seven KCS switches.
    KcsFraming kcsFraming() const {
        return {kcsZeroPulses,  kcsOnePulses,    kcsLeadingValue, kcsTrailingValue,
                kcsLeadingBits, kcsTrailingBits, kcsMsbFirst};
    }
};

extern Settings settings;

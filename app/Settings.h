#pragma once

#include <cstdint>
#include <string>

// The switch values of one run. Written only while the command line is read, read-only afterwards.
// verbose, interactive and predictive are held by the ripper base as class-wide values instead.
struct Settings {
    bool normalize = true;
    bool saveNormalized = false;
    bool envelope = true;
    bool saveEnvelope = false;
    bool onlyDirectRecording = false;
    uint8_t kcsZeroPulses = 2;
    uint8_t kcsOnePulses = 4;
    uint8_t kcsLeadingValue = 0;
    uint8_t kcsTrailingValue = 1;
    uint8_t kcsLeadingBits = 1;
    uint8_t kcsTrailingBits = 2;
    uint8_t kcsMsbFirst = 0;
    bool showInfo = false;
    bool dumpHexChar = false;
    bool dumpHex = false;
    std::string wavFileName;
    std::string tsxFileName;
    bool wavSwitchSeen = false;
    bool tsxSwitchSeen = false;
};

extern Settings settings;

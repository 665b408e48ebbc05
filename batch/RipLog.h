#pragma once

#include <string>

// What casRIP reported while ripping one recording, counted from its output.
struct RipLogFindings {
    unsigned checksumOk = 0;       // standard speed blocks whose checksum matched
    unsigned checksumBad = 0;      // and those whose checksum did not
    unsigned badBits = 0;          // bits whose pulses fit neither value, or both
    unsigned guessedBits = 0;      // bad bits that prediction settled
    unsigned abandonedBlocks = 0;  // blocks ended at a bit nobody settled
    unsigned skippedQuestions = 0; // questions casRIP would have asked without -di
    unsigned otherWarnings = 0;    // every other WARNING line
    std::string errorMessage;      // the text of casRIP's error line, when it printed one
};

// Reads casRIP's whole standard output of one rip.
RipLogFindings readRipLog(const std::string& log);

// The text of one output line without its colours and without the time prefix of a ripper message.
std::string plainMessage(const std::string& line);

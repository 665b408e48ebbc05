#pragma once

#include <stdexcept>
#include <string>

#include "app/Settings.h"
#include "wav/SampleStream.h"
#include "wav/WAV_Class.h"

// An intermediate recording (-outn, -oute) that could not be written whole; it ends the run with an
// error line, and the file that was there before stays as it was.
class IntermediateSaveFailed : public std::runtime_error {
public:
    explicit IntermediateSaveFailed(const std::string& fileName)
        : std::runtime_error("cannot write " + fileName), fileName(fileName) {}
    const std::string fileName;
};

// The way from the loaded samples to the levels the rippers read, as the switches choose: normalisation,
// the change to signed samples and the envelope filter, with the optional saves of the intermediate
// recordings; or the level decision of -robust or -decode in their place, which read the samples of
// `fullResolution` (the recording's own 8-bit samples when there is none: a recording built in memory).
// Throws IntermediateSaveFailed when a save fails.
void conditionRecording(WAV_Class& wav, const SampleStream* fullResolution = nullptr);

// The front end that conditionRecording takes: the one the switches chose, but the default path for a
// direct recording (-b15), which keeps the samples as the conditioning leaves them.
FrontEnd effectiveFrontEnd();
// "standard", "robust" or "decode".
const char* frontEndName(FrontEnd frontEnd);

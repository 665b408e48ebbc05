#pragma once

#include "wav/WAV_Class.h"

// The way from the loaded samples to the levels the rippers read, as the switches choose: normalisation,
// the change to signed samples and the envelope filter, with the optional saves of the intermediate
// recordings; or the level decision of -robust or -decode in their place.
void conditionRecording(WAV_Class& wav);

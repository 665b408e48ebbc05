#pragma once

#include <cstdint>

#include "player/SignalSink.h"
#include "tzx/CswWriter.h"

namespace player {

// Takes a rendered signal as the pulses of a CSW file, which has two levels and no zero line: the
// stretches at one level join into one pulse, the zero line of a silence goes on with the pulse
// before it, and a silence before the first pulse is a pulse at the other level. Lengths are whole
// samples (as TStateTimeline hands them); an edge pair that falls on one sample makes no pulse.
class CswSignal : public SignalSink {
public:
    explicit CswSignal(CswWriter& writer) : writer(writer) {}

    void stretch(SignalLevel level, double lengthSamples) override;
    // Hands over the last pulse; call once the signal has ended.
    void finish();

private:
    void emit();

    CswWriter& writer;
    SignalLevel current = SignalLevel::ZeroLine; // the zero line until the first pulse
    double pulseSamples = 0.0;
};

} // namespace player

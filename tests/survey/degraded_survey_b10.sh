#!/bin/sh
# Rips degraded recordings of a tape of standard speed blocks with casRIP and with Debian's audio2tape
# (fuse-emulator-utils), and prints for each recording how many of the blocks come through exactly.
#
# The tape: a code header and its data, a BASIC program from zmakebas (header and program), random data
# blocks of 1, 2, 256 and 6912 bytes behind the flag, rendered by tape2wav at 44100 Hz, with a second
# of silence in front. A final 2-byte block that is not counted closes the tape, because audio2tape
# does not finish a block that the recording ends in. The data of the #10, #11 and #14 blocks of both
# tools' tapes are compared block by block with the original (tapegen compare).
#
# tape2wav's own pulses are 0.67% longer than standard; "slow"/"fast" below are sox speed factors on
# top of that. Every recording is scaled to 80% first, so that filters and resampling do not clip.
#
# Usage: tests/survey/degraded_survey_b10.sh [BUILD_DIR]   (default: build)
set -eu

build=$(cd "${1:-build}" && pwd)
for tool in tape2wav tapeconv audio2tape zmakebas sox; do
    command -v $tool >/dev/null || { echo "missing $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '10 REM degraded survey\n20 FOR i=1 TO 10: PRINT i, i*i: NEXT i\n30 GO TO 10\n' > prog.bas
zmakebas -a 10 -n survey -o prog.tap prog.bas
"$build/tapegen" tap counted.tap header:3:survey:256:32768:0 data:255:256:11 tap:prog.tap \
    data:255:1:12 data:255:2:13 data:255:6912:14
"$build/tapegen" tap tape.tap tap:counted.tap data:255:2:99
tape2wav -r 44100 tape.tap raw.wav
sox raw.wav clean.wav pad 1 0

# name|sox effect chain on clean.wav (empty: none), or mix:KIND:LEVEL for an added signal
conditions='clean|
noise 1/10|mix:whitenoise:0.1
noise 1/4|mix:whitenoise:0.25
noise 1/2|mix:whitenoise:0.5
noise 3/4|mix:whitenoise:0.75
noise 1/1|mix:whitenoise:1
noise 3/2|mix:whitenoise:1.5
dc drift 0.5 Hz 1/4|mix:sine 0.5:0.25
dc drift 0.5 Hz 1/2|mix:sine 0.5:0.5
dc drift 0.5 Hz 3/4|mix:sine 0.5:0.75
level drift 0.3 Hz 60%|tremolo 0.3 60
level drift 0.3 Hz 95%|tremolo 0.3 95
lowpass 6000 Hz|lowpass 6000
lowpass 4000 Hz|lowpass 4000
lowpass 3000 Hz|lowpass 3000
lowpass 2000 Hz|lowpass 2000
lowpass 1500 Hz|lowpass 1500
lowpass 1000 Hz|lowpass 1000
lowpass 700 Hz|lowpass 700
9% slow (pulses +10.6%)|speed 0.91
8% slow (pulses +9.4%)|speed 0.92
6% slow (pulses +7.1%)|speed 0.94
3% slow (pulses +3.8%)|speed 0.97
3% fast (pulses -2.3%)|speed 1.03
6% fast (pulses -5.0%)|speed 1.06
9% fast (pulses -7.6%)|speed 1.09
11% fast (pulses -9.3%)|speed 1.11
12% fast (pulses -10.1%)|speed 1.12
noise 1/4, lowpass 3000 Hz, dc drift 1/4, 4% fast|mix:whitenoise:0.25 > lowpass 3000 > mix:sine 0.5:0.25 > speed 1.04'

# mix KIND LEVEL OUT IN: IN mixed with a synthesized signal whose peak is LEVEL times IN's.
mix() {
    kind=$1 level=$2 out=$3
    seconds=$(soxi -D "$4")
    sox -R -n -r 44100 -c 1 extra.wav synth "$seconds" $kind
    sox -R -m -v "$(echo "1 / (1 + $level)" | bc -l)" "$4" -v "$(echo "$level / (1 + $level)" | bc -l)" extra.wav \
        -b 16 -e signed-integer -c 1 "$out"
}

# Applies a chain of steps separated by " > " to clean.wav: sox effects, or mix:KIND:LEVEL.
degrade() {
    chain=$1 out=$2
    sox -R -v 0.8 clean.wav -b 16 -e signed-integer -c 1 step.wav
    echo "$chain" | sed 's/ > /\n/g' | while read -r step; do
        case "$step" in
        mix:*)
            rest=${step#mix:}
            mix "${rest%:*}" "${rest##*:}" next.wav step.wav
            ;;
        "") cp step.wav next.wav ;;
        *) sox -R step.wav -b 16 -e signed-integer -c 1 next.wav $step ;;
        esac
        mv next.wav step.wav
    done
    mv step.wav "$out"
}

exact() {
    "$build/tapegen" compare counted.tap "$1" 2>/dev/null | cut -d' ' -f1 | grep . || echo 0
}

total=$("$build/tapegen" compare counted.tap counted.tap | cut -d' ' -f2)
printf '| Recording | casRIP exact | audio2tape exact |\n|---|---|---|\n'
echo "$conditions" | while IFS='|' read -r name chain; do
    degrade "$chain" in.wav
    rm -f ours.tsx theirs.tzx
    "$build/casRIP" -di -wav in.wav -tsx ours.tsx >/dev/null 2>&1
    audio2tape in.wav theirs.tzx >/dev/null 2>&1 || true
    printf '| %s | %s/%s | %s/%s |\n' "$name" "$(exact ours.tsx)" "$total" "$(exact theirs.tzx)" "$total"
done

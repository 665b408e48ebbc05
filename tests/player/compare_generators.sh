#!/bin/sh
# Compares the WAV files that two builds of msxgen, tapegen and patterngen write for a range of options, byte for
# byte: after a change to the rendering, the generators (and with them the recordings of the
# end-to-end cases) must stay the same.
#
# Usage: tests/player/compare_generators.sh OLD_BUILD_DIR NEW_BUILD_DIR
set -eu
old=$1
new=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=0
differ=0

check() { # name, program, arguments (the output file is appended)
    name=$1
    program=$2
    shift 2
    "$old/$program" "$@" "$work/old.wav" >/dev/null
    "$new/$program" "$@" "$work/new.wav" >/dev/null
    cases=$((cases + 1))
    if ! cmp -s "$work/old.wav" "$work/new.wav"; then
        echo "DIFFERENT: $name: $program $*"
        differ=$((differ + 1))
    fi
}

for rate in 11025 22050 44100 48000 96000; do
    for bits in 8 16; do
        for baud in 1200 2400; do
            check "msx $rate $bits $baud" msxgen -rate $rate -bits $bits -baud $baud -basic HELLO -binary GAME
        done
        check "noise $rate $bits" msxgen -rate $rate -bits $bits -noise 6 -seed 7 -basic HELLO
        check "quiet gaps $rate $bits" msxgen -rate $rate -bits $bits -noise 4 -quietgaps -ascii TEXT
        check "drift $rate $bits" msxgen -rate $rate -bits $bits -drift 5 -basic HELLO
        check "round $rate $bits" msxgen -rate $rate -bits $bits -round 60 -baud 2400 -binary GAME
        check "all $rate $bits" msxgen -rate $rate -bits $bits -round 35 -drift 3 -noise 5 -seed 3 -amp 95 -basic X
    done
done
for framing in msx svi dragon atom sord; do
    check "framing $framing" msxgen -framing $framing -block 3C0A55FF00 -block 0102
done
check "switches" msxgen -p0 3 -p1 5 -lv 1 -tv 0 -lb 2 -tb 3 -sbf 1 -block 00FF55AA
check "layout" msxgen -long 2500 -short 1000 -lead 0 -gap 0 -block 0102 -gap 300 -basic HELLO
check "damage" msxgen -damage 1 2 1 1.4 -damage 0 3 7 0.6 -basic HELLO
check "odd baud" msxgen -baud 1750 -rate 31000 -round 20 -ascii ODD
check "open blocks" msxgen -open -round 25 -basic HELLO -binary GAME

# patterngen takes the output file in the middle.
checkpattern() {
    name=$1
    shift
    kind=$1
    seconds=$2
    shift 2
    "$old/patterngen" "$kind" "$seconds" "$work/old.wav" "$@" >/dev/null
    "$new/patterngen" "$kind" "$seconds" "$work/new.wav" "$@" >/dev/null
    cases=$((cases + 1))
    if ! cmp -s "$work/old.wav" "$work/new.wav"; then
        echo "DIFFERENT: $name: patterngen $kind $seconds $*"
        differ=$((differ + 1))
    fi
}
checkpattern "tone" tone 3 -len 13 -lead 100 -tail 200
checkpattern "pulses" pulses 3 -rate 48000 -bits 16 -seed 4
checkpattern "noise" noise 2 -noise 20 -seed 9
checkpattern "silence" silence 2 -rate 22050 -tail 50

"$new/tapegen" tap "$work/tape.tap" header:3:name:32:32768:32768 data:255:32:21 data:0:3:2 data:255:700:9
# tapegen takes the output file before the input.
checktap() {
    name=$1
    shift
    "$old/tapegen" wav "$work/old.wav" "$work/tape.tap" "$@" >/dev/null
    "$new/tapegen" wav "$work/new.wav" "$work/tape.tap" "$@" >/dev/null
    cases=$((cases + 1))
    if ! cmp -s "$work/old.wav" "$work/new.wav"; then
        echo "DIFFERENT: $name: tapegen wav $*"
        differ=$((differ + 1))
    fi
}
for rate in 11025 35000 96000; do
    checktap "tap $rate" $rate
done
for rate in 22050 44100 48000; do
    for speed in 0.93 1 1.09 1.11 1.3333; do
        checktap "speed $speed $rate" $rate speed=$speed
    done
    checktap "timings $rate" $rate pilot=200 sync1=1100 sync2=500 zero=800 one=1600 pilot_t=2100
    checktap "odd bit $rate" $rate pilot=200 oddbit=0:9:1300 oddbit=1:5:3000
    checktap "odd bit slow $rate" $rate oddbit=3:100:1300 speed=1.05 pause=0
    checktap "pauses $rate" $rate pause=0
    checktap "long pause $rate" $rate pause=70000
done
echo "$cases outputs compared, $differ different"
[ "$differ" -eq 0 ]

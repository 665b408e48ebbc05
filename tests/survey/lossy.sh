#!/usr/bin/env bash
# A lossy copy of a recording, as tapes are shared: IN.wav encoded and decoded back to a 16-bit mono
# WAV of the same rate with Debian's tools, the same bytes on every run.
#
# Usage: tests/survey/lossy.sh IN.wav OUT.wav mp3:KBITS|ogg:QUALITY
#   mp3:64   lame at a constant 64 kbit/s, decoded by ffmpeg (lame's delay and padding removed)
#   ogg:3    oggenc at quality 3 (its stream serial fixed), decoded by ffmpeg
set -euo pipefail
[ $# = 3 ] || { echo "usage: $0 IN.wav OUT.wav mp3:KBITS|ogg:QUALITY"; exit 2; }
in=$1 out=$2 codec=${3%%:*} setting=${3#*:}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
case $codec in
mp3)
    lame --quiet --cbr -b "$setting" "$in" "$tmp/copy.mp3"
    copy="$tmp/copy.mp3"
    ;;
ogg)
    oggenc --quiet --serial 1 -q "$setting" -o "$tmp/copy.ogg" "$in"
    copy="$tmp/copy.ogg"
    ;;
*)
    echo "$0: unknown codec $codec (mp3 or ogg)"
    exit 2
    ;;
esac
ffmpeg -nostdin -v error -y -i "$copy" -ac 1 -c:a pcm_s16le -bitexact -map_metadata -1 -fflags +bitexact "$out"

#!/usr/bin/env bash
# Converts a WAV recording into another audio format with Debian's converters, as people keep tapes:
#
#     tests/e2e/convert_audio.sh FORMAT IN.wav OUT
#
#   flac16  flac, from a 16-bit copy made by sox     ogg   oggenc at quality 6
#   flac24  sox, 24 bits                             mp3   lame at a constant 320 kbit/s
#   aiff    sox                                      w64   sox
#   rf64    ffmpeg, the RF64 header forced
#
# Exits with 77 (a skipped test) and a message when the converter is missing.
set -euo pipefail
[ $# = 3 ] || { echo "usage: $0 FORMAT IN.wav OUT"; exit 2; }
format=$1 in=$2 out=$3
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed, needed for $format"; exit 77; }
    done
}
case $format in
flac16)
    need sox flac
    sox "$in" -b 16 "$out.16.wav"
    flac --silent --force -o "$out" "$out.16.wav"
    rm -f "$out.16.wav"
    ;;
flac24) need sox && sox "$in" -b 24 -t flac "$out" ;;
ogg) need oggenc && oggenc --quiet --serial 1 -q 6 -o "$out" "$in" ;;
mp3) need lame && lame --quiet --cbr -b 320 "$in" "$out" ;;
aiff) need sox && sox "$in" -t aiff "$out" ;;
w64) need sox && sox "$in" -t w64 "$out" ;;
rf64) need ffmpeg && ffmpeg -nostdin -v error -y -i "$in" -rf64 always -c:a pcm_s16le -f wav "$out" ;;
*)
    echo "$0: unknown format $format"
    exit 2
    ;;
esac

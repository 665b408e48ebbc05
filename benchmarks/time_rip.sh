#!/usr/bin/env bash
# Times the whole program on a generated recording of about an hour: twelve MSX binary files of 30000
# bytes at 1200 baud, 44.1 kHz, 8 bit (about 56 minutes, 147 million samples). Prints the wall time,
# the peak memory (when GNU time is installed) and how many blocks came out.
# Usage: benchmarks/time_rip.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 30000 /dev/urandom > "$work/blob.bin"
args=()
for i in $(seq 1 12); do args+=(-in "$work/blob.bin" -binary "FILE$i"); done
"$build/msxgen" -rate 44100 "${args[@]}" "$work/long.wav"
echo "recording: $(stat -c %s "$work/long.wav") bytes"

if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "wall %e s, peak memory %M KiB" "$build/casRIP" -di -wav "$work/long.wav" -tsx "$work/long.tsx" \
    > "$work/rip.out" 2> "$work/time.txt"
  cat "$work/time.txt"
else
  start=$(date +%s%N)
  "$build/casRIP" -di -wav "$work/long.wav" -tsx "$work/long.tsx" > "$work/rip.out"
  echo "wall $(( ($(date +%s%N) - start) / 1000000 )) ms"
fi
echo "blocks ripped: $(grep -c 'KCS RIPPED' "$work/rip.out"), warnings: $(grep -c 'WARNING' "$work/rip.out" || true)"

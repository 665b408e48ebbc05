#!/usr/bin/env bash
# How casrip-batch scales: a box of COUNT recordings of about a minute each (half MSX binary files at
# 1200 baud, 16 bit with a little noise; half ZX Spectrum programs with their header, 8 bit), all at
# 44.1 kHz, ripped with the default -j (one rip per core) and with -j 1, RUNS times each in turn. Prints
# the median wall time of each, the speed-up, the target (0.6 x cores) and the load of the machine
# before and after, which the figures depend on.
# -j 1 runs each rip with casRIP's default threads (its audio passes on every core); "-j 1 -threads 1"
# is also timed, as the plain shell loop over casRIP on one core would run.
# Usage: benchmarks/batch_scaling.sh [BUILD_DIR] [COUNT] [RUNS]
set -euo pipefail
build=${1:-build}
count=${2:-100}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/box/msx" "$work/box/zx"

for i in $(seq 1 "$count"); do
  if (( i % 2 )); then
    head -c 6400 /dev/urandom > "$work/blob.bin"
    "$build/msxgen" -bits 16 -noise 1 -seed "$i" -in "$work/blob.bin" -binary "GAME$i" \
      "$work/box/msx/tape$i.wav" > /dev/null
  else
    "$build/tapegen" tap "$work/zx.tap" header:3:CODE$i:10500:32768:0 data:255:10500:"$i" > /dev/null
    "$build/tapegen" wav "$work/box/zx/tape$i.wav" "$work/zx.tap" 44100 > /dev/null
  fi
done
rm -f "$work/blob.bin" "$work/zx.tap"
seconds=$(for f in "$work"/box/*/*.wav; do soxi -D "$f" 2>/dev/null || echo 0; done |
          awk '{ s += $1 } END { printf "%.0f", s }')
echo "box: $count recordings, $(du -sm "$work/box" | cut -f1) MB, ${seconds} s of sound in all"

cores=$(nproc)
echo "cores: $cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Wall time and CPU time (user + system, of the batch and every rip) in seconds of one batch run.
time_batch() {
  local TIMEFORMAT='%R %U %S'
  rm -rf "$work/out"
  { time "$build/casrip-batch" -o "$work/out" "$@" "$work/box" > "$work/table.txt" || [ $? -eq 2 ]; } \
    2> "$work/time.txt"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time.txt"
}

# The median of column $1 of the lines on standard input.
median() { awk -v c="$1" '{ print $c }' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$1" '{ print $c }' "$2" | paste -sd' '; }

: > "$work/default.txt"; : > "$work/j1.txt"; : > "$work/j1t1.txt"
for r in $(seq 1 "$runs"); do
  time_batch >> "$work/default.txt"
  time_batch -j 1 >> "$work/j1.txt"
  time_batch -j 1 -threads 1 >> "$work/j1t1.txt"
done
tail -n 1 "$work/table.txt"

default=$(median 1 < "$work/default.txt")
j1=$(median 1 < "$work/j1.txt")
j1t1=$(median 1 < "$work/j1t1.txt")
for run in "default -j ($cores):default" "-j 1:j1" "-j 1 -threads 1:j1t1"; do
  printf "%-18s median %s s wall (%s), %s s CPU\n" "${run%%:*}" "$(median 1 < "$work/${run##*:}.txt")" \
    "$(column 1 "$work/${run##*:}.txt")" "$(median 2 < "$work/${run##*:}.txt")"
done
awk -v d="$default" -v a="$j1" -v b="$j1t1" -v c="$cores" 'BEGIN {
  printf "speed-up over -j 1: %.2f x; over -j 1 -threads 1: %.2f x; target 0.6 x %d cores = %.1f x\n",
         a / d, b / d, c, 0.6 * c }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Times the whole program on generated recordings and compares it with reading the same file:
#   - an hour of MSX tape (44.1 kHz, 16 bit: thirteen binary files of 30000 bytes at 1200 baud) and an
#     hour of ZX Spectrum tape (44.1 kHz, 8 bit: 73 headers and 6912-byte blocks), each with the wall
#     time, the peak memory and the ratio to read_sum, a program that only reads the file and sums its
#     samples; for the ZX hour also audio2tape (fuse-emulator-utils) on the same file;
#   - ten minutes of ordinary tape and ten minutes each of a steady tone (pulses of 9 and of 18
#     samples), random pulses (of 2 to 40 samples, and of 2 to 60, where the pulses of a millisecond
#     and more are silences), noise and silence, with each one's time over the tape's and the size of
#     what the program prints for it (a block per few pulses prints far more than a tape);
#   - the two hours and ten minutes of random pulses (2 to 60 samples, a junk block every few pulses)
#     ripped with -report, -labels and -html beside the plain rip: the time the three files add and
#     their sizes.
# Every figure is the median of RUNS runs (default 5), the program and the baseline taking turns.
# Usage: benchmarks/time_rip.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- The recordings -------------------------------------------------------------------------------
# (yes ends on the broken pipe.)
yes "casRIP benchmark: the bytes of a long binary file 0123456789" | head -c 30000 > "$work/blob.bin" || true
head -c 4000 "$work/blob.bin" > "$work/small.bin"
msx_files() { # count
  local i
  for i in $(seq 1 "$1"); do printf -- '-in %s -binary FILE%s ' "$work/blob.bin" "$i"; done
}
# shellcheck disable=SC2046
"$build/msxgen" -rate 44100 -bits 16 $(msx_files 13) "$work/msx60.wav" > /dev/null
# shellcheck disable=SC2046
"$build/msxgen" -rate 44100 $(msx_files 2) -in "$work/small.bin" -binary LAST "$work/tape10.wav" > /dev/null
blocks=()
for i in $(seq 1 73); do blocks+=("header:3:CODE$i:6912:16384:32768" "data:255:6912:$i"); done
"$build/tapegen" tap "$work/zx60.tap" "${blocks[@]}" > /dev/null
"$build/tapegen" wav "$work/zx60.wav" "$work/zx60.tap" 44100 > /dev/null
"$build/patterngen" tone 600 "$work/tone9.wav" -len 9
"$build/patterngen" tone 600 "$work/tone18.wav" -len 18
"$build/patterngen" pulses 600 "$work/pulses.wav" -len 60 -seed 3
"$build/patterngen" pulses 600 "$work/pulses40.wav" -len 40 -seed 3
"$build/patterngen" noise 600 "$work/noise.wav" -seed 4
"$build/patterngen" silence 600 "$work/silence.wav"

# --- Measuring ------------------------------------------------------------------------------------
# Runs a command RUNS times and prints the median wall time and the median peak memory (KiB).
median_of() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
declare -A wall peak
measure() { # key, command...
  local key=$1
  shift
  "$build/run_measured" "$work/m.txt" "$@" > /dev/null 2>&1 < /dev/null || true
  cat "$work/m.txt" >> "$work/$key.runs"
}
summarise() { # key
  wall[$1]=$(cut -d' ' -f1 "$work/$1.runs" | median_of)
  peak[$1]=$(cut -d' ' -f2 "$work/$1.runs" | median_of)
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs"
names=(msx60 zx60 tape10 tone9 tone18 pulses40 pulses noise silence)
for r in $(seq 1 "$runs"); do
  for name in "${names[@]}"; do
    measure "$name.rip" "$build/casRIP" -di -wav "$work/$name.wav" -tsx "$work/$name.tsx"
    [ -f "$work/$name.out" ] || "$build/casRIP" -di -wav "$work/$name.wav" -tsx "$work/$name.tsx" > "$work/$name.out"
    measure "$name.sum" "$build/read_sum" "$work/$name.wav"
  done
  for name in msx60 zx60 pulses; do
    measure "$name.reports" "$build/casRIP" -di -wav "$work/$name.wav" -tsx "$work/$name.tsx" \
      -report "$work/$name.json" -labels "$work/$name.txt" -html "$work/$name.html"
  done
  if command -v audio2tape > /dev/null; then
    measure zx60.a2t audio2tape "$work/zx60.wav" "$work/zx60_a2t.tzx"
  fi
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) after the runs; medians of $runs runs"
echo

printf '%-32s %8s %9s %9s %7s %9s %7s %9s\n' recording "MB" "casRIP s" "read s" ratio "peak MB" "/size" "stdout MB"
row() { # name, label
  summarise "$1.rip"
  summarise "$1.sum"
  local bytes
  bytes=$(stat -c %s "$work/$1.wav")
  awk -v l="$2" -v b="$bytes" -v w="${wall[$1.rip]}" -v s="${wall[$1.sum]}" -v p="${peak[$1.rip]}" \
    -v o="$(stat -c %s "$work/$1.out")" \
    'BEGIN { printf "%-32s %8.1f %9.3f %9.3f %7.1f %9.1f %7.3f %9.2f\n", l, b / 1e6, w, s, w / s, p * 1024 / 1e6, p * 1024 / b, o / 1e6 }'
}
row msx60 "MSX, 60 min, 44.1 kHz 16 bit"
row zx60 "ZX, 60 min, 44.1 kHz 8 bit"
if [ -f "$work/zx60.a2t.runs" ]; then
  summarise zx60.a2t
  echo "audio2tape on the ZX hour: ${wall[zx60.a2t]} s"
else
  echo "audio2tape on the ZX hour: not installed (fuse-emulator-utils)"
fi
echo
echo "10 minutes each, 44.1 kHz 8 bit (time over 10 minutes of ordinary tape):"
row tape10 "ordinary tape"
for name in tone9 tone18 pulses40 pulses noise silence; do
  case $name in
    tone9) label="steady tone, 9-sample pulses" ;;
    tone18) label="steady tone, 18-sample pulses" ;;
    pulses40) label="random pulses, 2 to 40 samples" ;;
    pulses) label="random pulses, 2 to 60 samples" ;;
    noise) label="noise" ;;
    silence) label="silence" ;;
  esac
  row "$name" "$label"
  awk -v w="${wall[$name.rip]}" -v t="${wall[tape10.rip]}" 'BEGIN { printf "%-32s %8s x%.2f the tape\n", "", "", w / t }'
done
echo "blocks ripped from the MSX hour: $(grep -c '' < <("$build/casRIP" -i -tsx "$work/msx60.tsx" | grep 'Block #4b' || true)), from the ZX hour: $("$build/tapegen" compare "$work/zx60.tap" "$work/zx60.tsx") (exact, of)"
echo
echo "with -report, -labels and -html (time added to the plain rip; the files' sizes in MB):"
printf '%-32s %9s %9s %7s %9s %9s %9s %9s\n' recording "plain s" "files s" added "peak MB" report labels page
for name in msx60 zx60 pulses; do
  summarise "$name.rip"
  summarise "$name.reports"
  case $name in
    msx60) label="MSX, 60 min" ;;
    zx60) label="ZX, 60 min" ;;
    pulses) label="random pulses, 10 min" ;;
  esac
  awk -v l="$label" -v w="${wall[$name.rip]}" -v r="${wall[$name.reports]}" -v p="${peak[$name.reports]}" \
    -v j="$(stat -c %s "$work/$name.json")" -v t="$(stat -c %s "$work/$name.txt")" -v h="$(stat -c %s "$work/$name.html")" \
    'BEGIN { printf "%-32s %9.3f %9.3f %6.1f%% %9.1f %9.2f %9.2f %9.2f\n", l, w, r, 100 * (r - w) / w, p * 1024 / 1e6, j / 1e6, t / 1e6, h / 1e6 }'
done

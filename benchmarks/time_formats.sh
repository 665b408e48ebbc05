#!/usr/bin/env bash
# Times the reading of other audio formats against the same recording as WAV: the hour of MSX tape of
# time_rip.sh (44.1 kHz, 16 bit, mono) as a WAV, as a FLAC of 16 bits (flac) and as an Ogg Vorbis at
# quality 6 (oggenc), each ripped with `-ch left` (the wide reader for the WAV, libsndfile for the
# others) on the default path and with -robust, which reads the file again at full resolution for each
# of its passes (the FLAC through its decoders, the Ogg from the signal its first read kept). Prints the
# median wall time and peak memory of RUNS runs (default 3) of each, and checks that the FLAC gives the
# WAV's tapes and that the Ogg gives the same tape on both paths' data.
# Usage: benchmarks/time_formats.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
for tool in flac oggenc; do
  command -v $tool > /dev/null || { echo "$tool is not installed"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

yes "casRIP benchmark: the bytes of a long binary file 0123456789" | head -c 30000 > "$work/blob.bin" || true
files=()
for i in $(seq 1 13); do files+=(-in "$work/blob.bin" -binary "FILE$i"); done
"$build/msxgen" -rate 44100 -bits 16 "${files[@]}" "$work/hour.wav" > /dev/null
flac --silent -o "$work/hour.flac" "$work/hour.wav"
oggenc --quiet -q 6 -o "$work/hour.ogg" "$work/hour.wav"

median_of() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
measure() { # key, command...
  local key=$1
  shift
  "$build/run_measured" "$work/m.txt" "$@" > /dev/null 2>&1 < /dev/null || true
  cat "$work/m.txt" >> "$work/$key.runs"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs"
for r in $(seq 1 "$runs"); do
  for format in wav flac ogg; do
    measure "$format.standard" "$build/casRIP" -di -ch left -wav "$work/hour.$format" -tsx "$work/$format.standard.tsx"
    measure "$format.robust" "$build/casRIP" -di -robust -ch left -wav "$work/hour.$format" -tsx "$work/$format.robust.tsx"
  done
done
echo "medians of $runs runs"
printf '%-8s %9s %14s %12s %13s %11s\n' file MB "-ch left s" "peak MB" "-robust s" "peak MB"
for format in wav flac ogg; do
  s=$(cut -d' ' -f1 "$work/$format.standard.runs" | median_of)
  sp=$(cut -d' ' -f2 "$work/$format.standard.runs" | median_of)
  r=$(cut -d' ' -f1 "$work/$format.robust.runs" | median_of)
  rp=$(cut -d' ' -f2 "$work/$format.robust.runs" | median_of)
  awk -v f="$format" -v b="$(stat -c %s "$work/hour.$format")" -v s="$s" -v sp="$sp" -v r="$r" -v rp="$rp" \
    'BEGIN { printf "%-8s %9.1f %14.3f %12.1f %13.3f %11.1f\n", f, b / 1e6, s, sp * 1024 / 1e6, r, rp * 1024 / 1e6 }'
done
for front in standard robust; do
  if cmp -s "$work/wav.$front.tsx" "$work/flac.$front.tsx"; then
    echo "$front: the FLAC gives the WAV's tape byte for byte"
  else
    echo "$front: the tapes differ"
  fi
done
for front in standard robust; do
  "$build/casRIP" -tsx "$work/wav.$front.tsx" -cas "$work/wav.$front.cas" > /dev/null
  "$build/casRIP" -tsx "$work/ogg.$front.tsx" -cas "$work/ogg.$front.cas" > /dev/null
  if cmp -s "$work/wav.$front.cas" "$work/ogg.$front.cas"; then
    echo "$front: the Ogg gives the WAV's data"
  else
    echo "$front: the Ogg's data differ"
  fi
done

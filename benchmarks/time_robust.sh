#!/usr/bin/env bash
# Times -robust and -decode beside the default path on generated recordings of about an hour: the one
# of time_rip.sh (twelve MSX binary files of 30000 bytes at 1200 baud, 44.1 kHz, 8 bit) clean, and the
# same at 0.7 of full scale with noise of sigma 0.10 (17 dB). Prints per recording and way the median
# wall time of RUNS runs (default 5), its peak memory (with GNU time) and the blocks ripped, and the
# ratios of -robust and -decode to the default path.
# Usage: benchmarks/time_robust.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 30000 /dev/urandom > "$work/blob.bin"
args=()
for i in $(seq 1 12); do args+=(-in "$work/blob.bin" -binary "FILE$i"); done
"$build/msxgen" -rate 44100 "${args[@]}" "$work/clean.wav"
"$build/msxgen" -rate 44100 -amp 70 -noise 10 "${args[@]}" "$work/noisy.wav"

# Prints "<median seconds> <peak KiB of that run's kind> <blocks>" for one way on one recording.
measure() {
    local wav=$1
    shift
    local times=() peak=0
    for _ in $(seq 1 "$runs"); do
        if [ -x /usr/bin/time ]; then
            /usr/bin/time -f "%e %M" -o "$work/time.txt" "$build/casRIP" -di "$@" -wav "$wav" -tsx "$work/out.tsx" \
                > "$work/rip.out"
            read -r seconds kib < "$work/time.txt"
            peak=$kib
        else
            local start
            start=$(date +%s%N)
            "$build/casRIP" -di "$@" -wav "$wav" -tsx "$work/out.tsx" > "$work/rip.out"
            seconds=$(awk -v n="$(($(date +%s%N) - start))" 'BEGIN { printf "%.2f", n / 1e9 }')
        fi
        times+=("$seconds")
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    echo "$median $peak $(grep -c 'KCS RIPPED' "$work/rip.out" || true)"
}

echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), median of $runs runs"
for recording in clean noisy; do
    wav="$work/$recording.wav"
    read -r dt dm db <<< "$(measure "$wav")"
    read -r rt rm rb <<< "$(measure "$wav" -robust)"
    read -r xt xm xb <<< "$(measure "$wav" -decode)"
    echo "$recording ($(stat -c %s "$wav") bytes): default ${dt} s, ${dm} KiB, ${db} blocks;" \
        "-robust ${rt} s, ${rm} KiB, ${rb} blocks; ratio $(awk -v r="$rt" -v d="$dt" 'BEGIN { printf "%.2f", r / d }');" \
        "-decode ${xt} s, ${xm} KiB, ${xb} blocks; ratio $(awk -v r="$xt" -v d="$dt" 'BEGIN { printf "%.2f", r / d }')"
done

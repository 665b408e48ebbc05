#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build tree for a bounded time and sums up what each did.
#
#     tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS JOBS [TARGET...]
#
# Seeds are made fresh from the tests' fixtures and the generators; what a target finds on its way
# stays in BUILD_DIR/fuzz/corpus/TARGET for the next run. Each target runs with a memory limit of
# 2 GB (an allocation that follows a lying size field is a finding), at most JOBS targets at once.
# Findings (crash-*, leak-*, oom-*, timeout-*) land in BUILD_DIR/fuzz/findings/TARGET; the script
# fails when there is one. Inputs slower than 10 s are kept there too (slow-unit-*), counted apart.
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=$2
jobs=$3
shift 3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/fuzz
seeds=$work/seeds
# Leaks inside the decoders under libsndfile are theirs (see the file); ours are still findings.
export LSAN_OPTIONS="suppressions=$source_dir/tests/fuzz/third_party_leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

all_targets="fuzz_tape fuzz_rip fuzz_rip_b15 fuzz_rip_robust fuzz_rip_decode fuzz_rip_nopilot fuzz_rip_mix
  fuzz_rip_sound fuzz_tsx2wav fuzz_qel_load fuzz_qel_save"
targets=${*:-$all_targets}

# --- Seeds --------------------------------------------------------------------------------------------

rm -rf "$seeds"
mkdir -p "$seeds/tape" "$seeds/wav" "$seeds/sound" "$seeds/qel_load" "$seeds/qel_save"

# Copies the files of the end-to-end cases (casRIP's and tsx2wav's) that match the pattern, named
# after their case.
copy_case_files() {
  find "$source_dir/tests" -path '*/cases/*' -name "$1" -size -64k -print0 |
    while IFS= read -r -d '' file; do
      cp "$file" "$2/$(basename "$(dirname "$(dirname "$file")")")_$(basename "$file")"
    done
}

# Tapes: every tape of the end-to-end cases, given and ripped.
copy_case_files '*.tsx' "$seeds/tape"
copy_case_files '*.tzx' "$seeds/tape"

# Recordings: the fixtures of the ripping cases, the WAV files of the end-to-end cases, and short
# generated tapes of every framing and of the ZX Spectrum ROM timing.
for name in $("$build/rip_fixture_wav" list); do
  "$build/rip_fixture_wav" "$name" "$seeds/wav/fixture_$name.wav"
done
find "$seeds/wav" -size +64k -delete
copy_case_files '*.wav' "$seeds/wav"
short="-rate 11025 -long 300 -short 200 -lead 50 -gap 50"
msxgen() { "$build/msxgen" $short "$@"; }
msxgen -basic A "$seeds/wav/msx_basic.wav"
msxgen -bits 16 -binary B "$seeds/wav/msx_binary_16.wav"
msxgen -baud 2400 -ascii C "$seeds/wav/msx_ascii_2400.wav"
msxgen -noise 5 -round 30 -drift 10 -basic D "$seeds/wav/msx_noisy.wav"
for framing in svi dragon atom sord; do
  msxgen -framing $framing -block 3C0A55 "$seeds/wav/kcs_$framing.wav"
done
"$build/tapegen" tap "$work/seed.tap" header:3:seed:24:32768:0 data:255:24:1
"$build/tapegen" wav "$seeds/wav/zx_standard.wav" "$work/seed.tap" 11025 pilot=400
# The layouts of the wide reader (-ch): more channels, wider and float samples, extra chunks.
msxgen -bits 16 -block 3C0A55 "$work/mono16.wav"
for layout in stereo16 right16 float32_right quad8_third ext24_stereo_list streaming16 adpcm data_before_fmt; do
  "$build/wav_variant" $layout "$work/mono16.wav" "$seeds/wav/layout_$layout.wav" || echo "seed $layout skipped"
done

# The audio formats that libsndfile reads, from Debian's converters where they are installed: short
# recordings in every format of the conversion tests, and the WAV layouts beside them.
msxgen -bits 16 -block 3C0A55 "$work/short16.wav"
for format in flac16 flac24 aiff w64 rf64 ogg mp3; do
  "$source_dir/tests/e2e/convert_audio.sh" $format "$work/short16.wav" "$seeds/sound/short.$format" ||
    echo "seed $format skipped"
done
cp "$seeds/wav"/layout_* "$seeds/sound/"
# CSW files for tsx2wav's renderer: a rip's pulses and a tape's.
"$build/casRIP" -di -wav "$seeds/wav/msx_basic.wav" -tsx "$work/seed.tsx" -csw "$seeds/tape/rip.csw" >/dev/null
"$build/casRIP" -tsx "$work/seed.tsx" -csw "$seeds/tape/tape.csw" >/dev/null

# Snapshots and save calls of every chunk kind.
"$build/qel_fuzz_seeds" "$seeds/qel_load" "$seeds/qel_save"

# --- Runs ---------------------------------------------------------------------------------------------

seeds_of() {
  case $1 in
    fuzz_tape | fuzz_tsx2wav) echo tape ;;
    fuzz_rip_sound) echo sound ;;
    fuzz_rip*) echo wav ;;
    fuzz_qel_load) echo qel_load ;;
    fuzz_qel_save) echo qel_save ;;
  esac
}

max_len_of() {
  case $1 in
    # The decoder's search is costly under the comparison hooks (seconds for a 40 KB recording).
    fuzz_tape | fuzz_tsx2wav | fuzz_rip_decode) echo 16384 ;;
    fuzz_rip*) echo 65536 ;;
    fuzz_qel_*) echo 262144 ;;
  esac
}

run_target() {
  local target=$1
  local corpus=$work/corpus/$target findings=$work/findings/$target
  mkdir -p "$corpus" "$findings"
  # New inputs go to the first folder, the corpus; the seeds are only read.
  "$build/$target" -rss_limit_mb=2048 -max_total_time="$seconds" -max_len="$(max_len_of "$target")" \
    -timeout=30 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds/$(seeds_of "$target")" \
    >"$work/$target.log" 2>&1 || true
}

mkdir -p "$work"
running=0
for target in $targets; do
  if [ ! -x "$build/$target" ]; then
    echo "missing target $build/$target" >&2
    exit 1
  fi
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# --- Summary ------------------------------------------------------------------------------------------

found=0
printf '%-16s %8s %12s %10s %8s %9s %6s\n' target seconds executions peak_MB corpus findings slow
for target in $targets; do
  log=$work/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  corpus=$(find "$work/corpus/$target" -type f | wc -l)
  # A slow unit is worth a look but is no failure; a timeout (30 s) is.
  findings=$(find "$work/findings/$target" -type f ! -name 'slow-unit-*' | wc -l)
  found=$((found + findings))
  slow=$(find "$work/findings/$target" -type f -name 'slow-unit-*' | wc -l)
  printf '%-16s %8s %12s %10s %8s %9s %6s\n' "$target" "${took:--}" "${runs:--}" "${rss:--}" "$corpus" "$findings" "$slow"
done
if [ "$found" -ne 0 ]; then
  echo "findings: see $work/findings and the logs $work/*.log"
  exit 1
fi

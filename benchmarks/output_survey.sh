#!/usr/bin/env bash
# Records what the program writes for a broad set of generated recordings, and compares a later build
# with that record: standard output, exit code, the TSX file and the conditioned WAV files of
# -outn/-oute, byte for byte. Every sample rate and both sample widths, every ripper, -v, -b15, the
# KCS framings of the examples page, noise, drift, damaged bits, long tones, random pulses, noise and
# silence.
#
# Usage: benchmarks/output_survey.sh record DIR [BUILD_DIR]
#        benchmarks/output_survey.sh compare DIR [BUILD_DIR] [SWITCH...]
# record generates the recordings into DIR/in (once; later runs reuse them) and writes the outputs of
# BUILD_DIR/casRIP into DIR/ref. compare runs BUILD_DIR/casRIP (with the extra switches, if any, in
# front of the case's own) and reports every case whose output differs from DIR/ref; its exit code is
# the number of differing cases (capped at 100).
set -euo pipefail

mode=${1:-}
dir=${2:-}
build=${3:-build}
shift $(($# < 3 ? $# : 3))
extra=("$@")
if [ "$mode" != record ] && [ "$mode" != compare ] || [ -z "$dir" ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
build=$(cd "$build" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
in=$dir/in

# --- The recordings -------------------------------------------------------------------------------

msx() { # name, msxgen switches...
  local name=$1
  shift
  [ -f "$in/$name.wav" ] || "$build/msxgen" "$@" "$in/$name.wav" > /dev/null
}
pattern() { # name, patterngen arguments...
  local name=$1
  shift
  [ -f "$in/$name.wav" ] || "$build/patterngen" "$1" "$2" "$in/$name.wav" "${@:3}"
}
zx() { # name, tap, rate, tapegen options...
  local name=$1 tap=$2 rate=$3
  shift 3
  [ -f "$in/$name.wav" ] || "$build/tapegen" wav "$in/$name.wav" "$tap" "$rate" "$@" > /dev/null
}

make_inputs() {
  mkdir -p "$in"
  head -c 3000 /dev/urandom > "$in/blob.bin.new"
  [ -f "$in/blob.bin" ] || mv "$in/blob.bin.new" "$in/blob.bin"
  rm -f "$in/blob.bin.new"
  local files=(-basic PROG -in "$in/blob.bin" -binary BIN -ascii TEXT)

  msx msx44_8 -rate 44100 "${files[@]}"
  msx msx44_16 -rate 44100 -bits 16 "${files[@]}"
  msx msx22_8 -rate 22050 "${files[@]}"
  msx msx22_16 -rate 22050 -bits 16 "${files[@]}"
  msx msx48_16_2400 -rate 48000 -bits 16 -baud 2400 "${files[@]}"
  msx msx44_2400 -rate 44100 -baud 2400 "${files[@]}"
  msx msx11_8 -rate 11025 -basic PROG
  msx msx32_8 -rate 32000 -basic PROG -binary BIN
  msx msx96_16 -rate 96000 -bits 16 -basic PROG -binary BIN
  msx msx8_8 -rate 8000 -basic PROG
  msx msx3_8 -rate 3000 -baud 300 -basic PROG
  msx msx_noise3 -noise 3 "${files[@]}"
  msx msx_noise10 -noise 10 -seed 2 -basic PROG -binary BIN
  msx msx_noise20q -bits 16 -noise 20 -quietgaps -seed 3 -basic PROG -binary BIN
  msx msx_drift -drift 20 -round 30 -noise 4 -basic PROG -in "$in/blob.bin" -binary BIN
  msx msx_damage -damage 0 3 2 1.45 -damage 1 5 4 0.7 -damage 3 40 6 1.6 -damage 3 41 0 0.45 "${files[@]}"
  msx msx_gap0 -gap 0 -basic PROG -binary BIN -ascii TEXT
  msx msx_short -long 600 -short 450 -basic PROG -binary BIN
  msx msx_elite -tb 3 -basic PROG -binary BIN
  msx kcs_svi -framing svi -block 0055AA3C7E81FF -in "$in/blob.bin" -basic PROG
  msx kcs_dragon -framing dragon -block 00553C5A -block 00AA81
  msx kcs_atom -framing atom -basic PROG -binary BIN
  msx kcs_sord -framing sord -rate 48000 -bits 16 -basic PROG -binary BIN

  if [ ! -f "$in/zx.tap" ]; then
    "$build/tapegen" tap "$in/zx.tap" header:0:PROG:300:10:300 data:255:300:1 header:3:CODE:2000:32768:0 \
      data:255:2000:2 data:255:6912:3 > /dev/null
  fi
  zx zx44_8 "$in/zx.tap" 44100
  zx zx22_8 "$in/zx.tap" 22050
  zx zx48_8 "$in/zx.tap" 48000
  zx zx44_fast "$in/zx.tap" 44100 speed=1.06 pause=300
  zx zx44_odd "$in/zx.tap" 44100 oddbit=1:40:1250 oddbit=3:100:1300 oddbit=4:7:1800
  zx zx22_nopause "$in/zx.tap" 22050 pause=0
  [ -f "$in/zx44_16.wav" ] || sox "$in/zx44_8.wav" -b 16 "$in/zx44_16.wav"
  [ -f "$in/zx_fuse.wav" ] || tape2wav -r 48000 "$in/zx.tap" "$in/zx_fuse.wav"
  if [ ! -f "$in/zx_noisy.wav" ]; then
    local seconds
    seconds=$(soxi -D "$in/zx44_8.wav")
    "$build/patterngen" noise "$seconds" "$in/hiss.wav" -noise 12 -seed 5
    sox -D -m "$in/zx44_8.wav" "$in/hiss.wav" -b 16 "$in/zx_noisy.wav"
    rm -f "$in/hiss.wav"
  fi

  pattern tone9_end tone 12 -len 9
  pattern tone18_tail tone 30 -len 18 -tail 800 -lead 300
  pattern tone27_16 tone 10 -len 27 -bits 16 -noise 2 -tail 500 -lead 200
  pattern tone5_22k tone 10 -len 5 -rate 22050 -tail 400
  pattern pulses60 pulses 15 -len 60 -seed 3
  pattern pulses12 pulses 15 -len 12 -seed 4 -bits 16
  pattern noise noise 15 -seed 6
  pattern noise16 noise 8 -bits 16 -noise 5 -seed 7
  pattern silence silence 15
  pattern silence_hiss silence 8 -noise 3 -rate 48000 -bits 16
  if [ ! -f "$in/mixed.wav" ]; then
    "$build/patterngen" tone 5 "$in/mix_tone.wav" -len 11 -tail 300
    "$build/patterngen" noise 3 "$in/mix_noise.wav" -seed 8
    "$build/patterngen" pulses 3 "$in/mix_pulses.wav" -len 40 -seed 9 -tail 700
    sox "$in/mix_tone.wav" "$in/msx44_8.wav" "$in/mix_noise.wav" "$in/zx44_8.wav" "$in/mix_pulses.wav" \
      "$in/msx_gap0.wav" "$in/mixed.wav"
    rm -f "$in"/mix_*.wav
  fi
}

# --- The cases: name | recording | switches | answers on standard input ---------------------------

cases() {
  local all=(msx44_8 msx44_16 msx22_8 msx22_16 msx48_16_2400 msx44_2400 msx11_8 msx32_8 msx96_16 msx8_8
    msx3_8 msx_noise3 msx_noise10 msx_noise20q msx_drift msx_damage msx_gap0 msx_short msx_elite zx44_8
    zx22_8 zx48_8 zx44_fast zx44_odd zx22_nopause zx44_16 zx_fuse zx_noisy tone9_end tone18_tail tone27_16
    tone5_22k pulses60 pulses12 noise noise16 silence silence_hiss mixed kcs_svi kcs_dragon kcs_atom
    kcs_sord)
  local w
  for w in "${all[@]}"; do
    echo "$w|$w|-di|"
    echo "$w.b15|$w|-b15 -di|"
    echo "$w.outne|$w|-outn -oute -di|"
  done
  for w in msx44_8 msx22_16 msx48_16_2400 msx_noise10 msx_drift msx_damage msx_gap0 msx_short zx44_8 zx44_odd \
    zx_noisy tone18_tail pulses60 noise16 silence_hiss mixed kcs_dragon; do
    echo "$w.v|$w|-v -di|"
  done
  echo "msx11_8.b15v|msx11_8|-v -b15 -di|"
  for w in msx44_16 msx_noise20q msx_drift zx44_8 zx_noisy tone27_16 noise mixed; do
    echo "$w.robust|$w|-robust -di|"
    echo "$w.robustlp|$w|-robust -lp 0 -outn -oute -di|"
  done
  for w in msx44_8 msx_noise10 msx_damage zx44_8 zx_noisy mixed; do
    echo "$w.dn|$w|-dn -di|"
    echo "$w.de|$w|-de -di|"
    echo "$w.dp|$w|-dp -di|"
    echo "$w.dndeout|$w|-dn -de -outn -oute -di|"
  done
  for w in msx_damage msx_noise20q zx44_odd zx_noisy mixed; do
    echo "$w.ask|$w|-v|0 1 x 1 0 0 1 o 1 0 a 1 0 1 1 0 0"
    echo "$w.askend|$w||"
  done
  echo "kcs_svi.sw|kcs_svi|-p0 2 -p1 2 -lv 0 -lb 0 -tv 0 -tb 1 -sbf 1 -di|"
  echo "kcs_svi.swv|kcs_svi|-v -p0 2 -p1 2 -lv 0 -lb 0 -tv 0 -tb 1 -sbf 1|1 0 1"
  echo "kcs_dragon.sw|kcs_dragon|-p0 2 -p1 2 -lv 0 -lb 0 -tv 0 -tb 0 -di|"
  echo "kcs_dragon.swv|kcs_dragon|-v -p0 2 -p1 2 -lv 0 -lb 0 -tv 0 -tb 0 -di|"
  echo "kcs_atom.sw|kcs_atom|-p0 2 -p1 4 -lv 0 -lb 1 -tv 1 -tb 1 -di|"
  echo "kcs_atom.swv|kcs_atom|-v -p0 2 -p1 4 -lv 0 -lb 1 -tv 1 -tb 1 -di|"
  echo "kcs_sord.sw|kcs_sord|-p0 2 -p1 2 -lv 0 -lb 1 -tv 1 -tb 1 -di|"
  echo "msx_elite.sw|msx_elite|-tb 3 -di|"
  echo "msx_elite.swv|msx_elite|-v -tb 3 -di|"
  echo "msx44_8.msxsw|msx44_8|-p0 2 -p1 4 -lv 0 -lb 1 -tv 1 -tb 2 -di|"
  echo "msx44_8.lv1|msx44_8|-lv 1 -p1 16 -di|"
  echo "mixed.odd|mixed|-p0 3 -p1 5 -lb 2 -tb 0 -sbf 1 -di|"
}

# --- Running ---------------------------------------------------------------------------------------

# Runs one case in an empty working folder (the conditioned WAVs go to the current folder) and leaves
# its outputs in $2.
run_case() {
  local recording=$1 out=$2 switches=$3 answers=$4
  rm -rf "$out"
  mkdir -p "$out"
  local args=()
  read -r -a args <<< "$switches"
  (
    cd "$out"
    set +e
    # One answer a line; none at all is the end of input at the first question.
    printf '%s' "$answers" | tr ' ' '\n' |
      "$build/casRIP" "${extra[@]}" "${args[@]}" -wav "$in/$recording.wav" -tsx out.tsx > stdout 2> stderr
    echo $? > code
  )
  [ -s "$out/stderr" ] || rm -f "$out/stderr"
}

make_inputs
ref=$dir/ref
work=$dir/run
differing=0
total=0
start=$(date +%s)
while IFS='|' read -r name recording switches answers; do
  total=$((total + 1))
  if [ "$mode" = record ]; then
    run_case "$recording" "$ref/$name" "$switches" "$answers"
    continue
  fi
  run_case "$recording" "$work/$name" "$switches" "$answers"
  if ! diff -r -q "$ref/$name" "$work/$name" > /dev/null; then
    differing=$((differing + 1))
    echo "DIFFERS: $name ($switches)"
    diff -r -q "$ref/$name" "$work/$name" | sed 's/^/    /' || true
  else
    rm -rf "${work:?}/$name"
  fi
done < <(cases)
echo "$mode: $total cases, $differing differing, $(($(date +%s) - start)) s"
[ "$mode" = record ] && exit 0
exit $((differing > 100 ? 100 : differing))

#!/usr/bin/env bash
# The three-take box of casrip-merge: three tapes (two ZX Spectrum tapes from tapegen, one MSX tape from
# msxgen at 1200 baud), each recorded three times with independent faults: white noise, dropouts and
# dips at places each take's seed draws, at most one of each every few seconds. Every take is ripped
# with casRIP's default path, the three takes of each tape merged by casrip-merge, and the tapes
# counted against the clean rip of the undamaged recording (checked to hold every block whole):
# survey_compare counts the data blocks that come through byte for byte, in order; survey_merge_check
# counts those that some take holds byte for byte (the column "in any") and checks every block the merge
# calls whole against the original (a wrong merge fails the run).
#
# Usage: tests/survey/merge_box.sh [BUILD_DIR [WORK_DIR]]   (run by hand; not part of ctest)
#   MERGE_BOX_SEEDS  the seed sets, one box for each (default "1 2 3 4 5 6"): take t of seed set s draws
#                    from seed 10*s+t
#   MERGE_BOX_FAULTS the faults of every take (default below)
set -eu
build=$(cd "${1:-build}" && pwd)
work=${2:-$(mktemp -d /tmp/merge_box.XXXXXX)}
mkdir -p "$work"
cd "$work"
seeds=${MERGE_BOX_SEEDS:-"1 2 3 4 5 6"}
faults=${MERGE_BOX_FAULTS:-"noise=0.02 dropout=3 dip=0.08:20 every=5"}

# The clean recordings of the three tapes.
"$build/tapegen" tap zx1.tap header:3:prog:1024:32768:0 data:255:1024:11 header:3:scr:256:16384:0 data:255:256:12
"$build/tapegen" wav zx1.wav zx1.tap 44100 pause=500
"$build/tapegen" tap zx2.tap header:0:loader:300:10:0 data:255:300:21 header:3:code:700:24576:0 data:255:700:22
"$build/tapegen" wav zx2.wav zx2.tap 44100 pause=500
"$build/msxgen" -rate 44100 -bits 16 -basic DEMO -binary GAME -ascii TEXT msx.wav > /dev/null
for tape in zx1 zx2 msx; do
  "$build/casRIP" -di -wav $tape.wav -tsx $tape.original.tsx > /dev/null
done

printf '%-6s %-5s %7s %7s %7s %7s %7s %7s  %s\n' tape seeds take1 take2 take3 "in any" merge wrong "merge table (how)"
status=0
for s in $seeds; do
  for tape in zx1 zx2 msx; do
    row=()
    for t in 1 2 3; do
      "$build/survey_degrade" $tape.wav $tape.s$s.take$t.wav $faults seed=$((10 * s + t))
      "$build/casRIP" -di -wav $tape.s$s.take$t.wav -tsx $tape.s$s.take$t.tsx \
        -report $tape.s$s.take$t.report.json > $tape.s$s.take$t.log
      read -r exact total junk < <("$build/survey_compare" $tape.original.tsx $tape.s$s.take$t.tsx)
      row+=("$exact/$total")
    done
    code=0
    "$build/casrip-merge" -o $tape.s$s.merged.tsx -json $tape.s$s.merged.json \
      $tape.s$s.take1.tsx $tape.s$s.take2.tsx $tape.s$s.take3.tsx > $tape.s$s.merged.log || code=$?
    read -r exact total junk < <("$build/survey_compare" $tape.original.tsx $tape.s$s.merged.tsx)
    read -r claimed right wrong flagged held < <("$build/survey_merge_check" $tape.original.tsx \
      $tape.s$s.merged.tsx $tape.s$s.merged.json $tape.s$s.take1.tsx $tape.s$s.take2.tsx $tape.s$s.take3.tsx)
    [ "$wrong" = 0 ] || status=1
    hows=$(grep -o '"how": "[a-z ]*"' $tape.s$s.merged.json | sed 's/"how": "//; s/"//' | sort | uniq -c |
      awk '{n=$1; $1=""; printf "%s%s %s", (NR>1?", ":""), n, substr($0,2)}')
    printf '%-6s %-5s %7s %7s %7s %7s %7s %7s  %s (exit %s)\n' $tape $s "${row[@]}" "$held/$total" "$exact/$total" \
      "$wrong" "$hows" $code
  done
done
echo "work folder: $work"
exit $status

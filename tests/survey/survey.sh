#!/usr/bin/env bash
# The survey of noisy and degraded recordings: generates MSX (1200 and 2400 baud, msxgen) and ZX
# (tapegen) tapes, degrades them (survey_degrade), rips every recording with each column's switches
# and counts the blocks that come through byte for byte, in order (survey_compare).
#
# Each tape holds four data blocks: MSX, a BASIC file and a binary file of 1029 bytes (header and data
# block each); ZX, a second of silence, a code header with 1024 bytes of data and one with 256, and a
# small block that is not counted (audio2tape finishes a block only when the next one starts). The
# signal peaks at 0.7 of full scale and silences sit at the zero line; the noise is white and gaussian,
# its sigma a fraction of full scale, so SNR = 20 log10(0.7 / sigma). The MSX original is the default rip of the clean
# recording at the same rate (checked to hold its four blocks); the ZX original is the TAP file.
#
# A cell gives the share of data blocks ripped byte for byte and the junk blocks per recording (blocks
# that are not on the tape, counted by survey_compare). The noise ladder runs SURVEY_SEEDS seeds at
# each rate; the degradations are noise-free and run at 44100 Hz; the off-speed rows play the tapes 10 %
# slow and 10 % fast at 44100 Hz, with the noise of SURVEY_OFFSPEED_SIGMAS and the ladder's seeds.
#
# Usage: tests/survey/survey.sh [BUILD_DIR]     (default: build; make survey runs it)
#   SURVEY_JOBS   recordings in flight at once (default: the number of cores)
#   SURVEY_SEEDS  seeds of the noise ladder (default: "1 2 3 4 5 6")
#   SURVEY_PARTS  "ladder degradations offspeed" (default all three)
#   SURVEY_COLUMNS the columns, one "name|switches" a line (default: the list below)
#   SURVEY_SYSTEMS, SURVEY_RATES, SURVEY_SIGMAS  the rows of the noise ladder (defaults below)
#   SURVEY_OFFSPEED_SIGMAS  the noise of the off-speed rows (default below)
set -euo pipefail

# The columns: a name, then casRIP's switches, or "@audio2tape" for fuse-emulator-utils' audio2tape
# (ZX rows only). Add a line to survey another front end, or give the whole list in SURVEY_COLUMNS.
DEFAULT_COLUMNS='default|
robust|-robust
decode|-decode
audio2tape|@audio2tape'
SURVEY_COLUMNS=${SURVEY_COLUMNS:-$DEFAULT_COLUMNS}

SYSTEMS=${SURVEY_SYSTEMS:-"MSX1200 MSX2400 ZX"}
RATES=${SURVEY_RATES:-"22050 44100 48000"}
SIGMAS=${SURVEY_SIGMAS:-"0 0.02 0.03 0.05 0.07 0.10 0.14 0.20 0.28 0.40 0.56 0.80"}
OFFSPEEDS="0.90 1.10"
OFFSPEED_SIGMAS=${SURVEY_OFFSPEED_SIGMAS:-"0.10 0.20 0.28 0.40"}

# Degradations: a name, the options of survey_degrade, and the speed of the tape (1.07: 7 % fast).
DEGRADATIONS='low-pass 8000 Hz|lowpass=8000|1
low-pass 4000 Hz|lowpass=4000|1
low-pass 2500 Hz|lowpass=2500|1
high-pass 200 Hz|highpass=200|1
high-pass 800 Hz|highpass=800|1
drift 30 %|drift=30|1
drift 60 %|drift=60|1
wow 2 % at 0.5 Hz|wow=2:0.5|1
flutter 0.5 % at 8 Hz|wow=0.5:8|1
speed +3 %||1.03
speed -3 %||0.97
speed +7 %||1.07
speed -12 %||0.88
gain -20 dB|gain=-20|1
soft edges 90 us|soft=90|1
soft edges 230 us|soft=230|1
gain swing 10 dB in 2 s|swing=10:4|1
gain swing 20 dB in 1 s|swing=20:2|1'

# --- one recording (run in parallel by xargs): SYSTEM RATE SPEED SIGMA SEED PART ROW OPTIONS ---------
if [ "${1:-}" = --one ]; then
    shift
    build=$1 work=$2 system=$3 rate=$4 speed=$5 sigma=$6 seed=$7 part=$8 row=$9 options=${10}
    source_wav="$work/src/$system-$rate-$speed.wav"
    case $system in ZX) original="$work/src/zx.tap" ;; *) original="$work/src/$system-$rate.tsx" ;; esac
    tmp=$(mktemp -d "$work/run.XXXXXX")
    noise=""
    [ "$sigma" != 0 ] && noise="noise=$sigma seed=$seed"
    # shellcheck disable=SC2086
    "$build/survey_degrade" "$source_wav" "$tmp/rec.wav" $options $noise > /dev/null
    while IFS='|' read -r column switches; do
        if [ "$switches" = @audio2tape ]; then
            [ "$system" = ZX ] && command -v audio2tape > /dev/null || continue
            audio2tape "$tmp/rec.wav" "$tmp/out.tzx" > /dev/null 2>&1 || true
        else
            # shellcheck disable=SC2086
            "$build/casRIP" -di $switches -wav "$tmp/rec.wav" -tsx "$tmp/out.tzx" < /dev/null > /dev/null || true
        fi
        result=$("$build/survey_compare" "$original" "$tmp/out.tzx" 4 2> /dev/null || echo "0 4 0")
        echo "$part|$row|$system|$rate|$column|$result"
        rm -f "$tmp/out.tzx"
    done <<< "$SURVEY_COLUMNS"
    rm -rf "$tmp"
    exit 0
fi

build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
jobs=${SURVEY_JOBS:-$(nproc 2>/dev/null || echo 4)}
seeds=${SURVEY_SEEDS:-"1 2 3 4 5 6"}
parts=${SURVEY_PARTS:-"ladder degradations offspeed"}

for tool in survey_degrade survey_compare casRIP msxgen tapegen; do
    [ -x "$build/$tool" ] || { echo "missing $build/$tool (build first)"; exit 1; }
done
command -v audio2tape > /dev/null || echo "audio2tape is missing (fuse-emulator-utils): its column stays empty"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
started=$(date +%s)

# --- the clean tapes -----------------------------------------------------------------------------------
"$build/tapegen" tap "$work/src/blob.tap" data:255:1024:77
"$build/tapegen" tap "$work/src/zx.tap" header:3:survey:1024:32768:0 data:255:1024:78 \
    header:3:second:256:40000:0 data:255:256:79 data:255:2:80
speeds=$(printf '1\n%s\n%s\n' "$(cut -d'|' -f3 <<< "$DEGRADATIONS")" "$(tr ' ' '\n' <<< "$OFFSPEEDS")" | sort -u)
for system in $SYSTEMS; do
    for rate in $RATES; do
        for speed in $speeds; do
            [ "$speed" != 1 ] && [ "$rate" != 44100 ] && continue
            out="$work/src/$system-$rate-$speed.wav"
            case $system in
            MSX1200 | MSX2400)
                baud=$(awk -v b="${system#MSX}" -v s="$speed" 'BEGIN { print b * s }')
                "$build/msxgen" -rate "$rate" -bits 16 -baud "$baud" -basic SURVEY -in "$work/src/blob.tap" \
                    -binary BLOB "$out" > /dev/null
                ;;
            ZX)
                "$build/tapegen" wav "$work/src/raw.wav" "$work/src/zx.tap" "$rate" \
                    speed="$(awk -v s="$speed" 'BEGIN { printf "%.9f", 1 / s }')"
                "$build/survey_degrade" "$work/src/raw.wav" "$out" lead=1000
                ;;
            esac
        done
        if [ "$system" != ZX ]; then
            "$build/casRIP" -di -wav "$work/src/$system-$rate-1.wav" -tsx "$work/src/$system-$rate.tsx" \
                < /dev/null > /dev/null
            check=$("$build/survey_compare" "$work/src/$system-$rate.tsx" "$work/src/$system-$rate.tsx")
            [ "$check" = "4 4 0" ] || { echo "clean $system at $rate Hz does not rip into 4 blocks: $check"; exit 1; }
        fi
    done
done

# --- the list of recordings, run in parallel -----------------------------------------------------------
list="$work/list"
: > "$list"
for system in $SYSTEMS; do
    if [[ " $parts " == *" ladder "* ]]; then
        for rate in $RATES; do
            for sigma in $SIGMAS; do
                for seed in $seeds; do
                    [ "$sigma" = 0 ] && [ "$seed" != "${seeds%% *}" ] && continue
                    printf '%s\0%s\0%s\0%s\0%s\0%s\0%s\0%s\0' "$system" "$rate" 1 "$sigma" "$seed" ladder \
                        "$sigma" "" >> "$list"
                done
            done
        done
    fi
    if [[ " $parts " == *" degradations "* ]]; then
        while IFS='|' read -r name options speed; do
            printf '%s\0%s\0%s\0%s\0%s\0%s\0%s\0%s\0' "$system" 44100 "$speed" 0 1 degradation "$name" \
                "$options" >> "$list"
        done <<< "$DEGRADATIONS"
    fi
    if [[ " $parts " == *" offspeed "* ]]; then
        for speed in $OFFSPEEDS; do
            for sigma in $OFFSPEED_SIGMAS; do
                for seed in $seeds; do
                    printf '%s\0%s\0%s\0%s\0%s\0%s\0%s\0%s\0' "$system" 44100 "$speed" "$sigma" "$seed" offspeed \
                        "$speed $sigma" "" >> "$list"
                done
            done
        done
    fi
done
export SURVEY_COLUMNS
xargs -0 -n 8 -P "$jobs" "$here/survey.sh" --one "$build" "$work" < "$list" > "$work/results"

# --- the table -----------------------------------------------------------------------------------------
names=$(cut -d'|' -f1 <<< "$SURVEY_COLUMNS" | tr '\n' ' ')
recordings=$(tr -cd '\0' < "$list" | wc -c)
echo "Blocks ripped byte for byte (share of the data blocks) and junk blocks per recording"
echo "seeds of the noise ladder: $seeds; $((recordings / 8)) recordings, $(($(date +%s) - started)) s on $jobs jobs"
cut -d'|' -f1 <<< "$DEGRADATIONS" > "$work/degradation_names"
awk -F'|' -v names="$names" -v degradations="$work/degradation_names" -v rates="$RATES" -v sigmas="$SIGMAS" \
    -v systems="$SYSTEMS" -v offspeeds="$OFFSPEEDS" -v offsigmas="$OFFSPEED_SIGMAS" '
    {
        split($6, r, " ")
        key = $1 SUBSEP $2 SUBSEP $3 SUBSEP $4 SUBSEP $5
        exact[key] += r[1]; total[key] += r[2]; junk[key] += r[3]; count[key]++
        parts[$1] = 1
    }
    function cell(key) {
        if (!(key in count)) return sprintf("%-16s", "  -")
        return sprintf("%6.1f %% %6.2f  ", 100 * exact[key] / total[key], junk[key] / count[key])
    }
    function header(title, n, c) {
        printf "\n%s\n", title
        n = split(names, c, " ")
        printf "%-34s", ""
        for (i = 1; i <= n; i++) printf "| %-16s", c[i]
        printf "\n"
    }
    END {
        if ("degradation" in parts)
            while ((getline name < degradations) > 0) order[++rows] = name
        nc = split(names, col, " "); ns = split(systems, sys, " ")
        nr = split(rates, rate, " "); ng = split(sigmas, sig, " ")
        if ("ladder" in parts) header("Noise ladder: system, rate, sigma (SNR)")
        for (s = 1; s <= ns; s++) for (a = 1; a <= nr; a++) for (g = 1; g <= ng; g++) {
            snr = sig[g] == 0 ? "clean" : sprintf("%.1f dB", 20 * log(0.7 / sig[g]) / log(10))
            label = sprintf("%-8s %5s  %-5s %8s", sys[s], rate[a], sig[g], snr)
            line = ""; any = 0
            for (i = 1; i <= nc; i++) {
                key = "ladder" SUBSEP sig[g] SUBSEP sys[s] SUBSEP rate[a] SUBSEP col[i]
                any += key in count; line = line "| " cell(key)
            }
            if (any) printf "%-34s%s\n", label, line
        }
        if (rows) header("Degradations at 44100 Hz, no noise")
        for (s = 1; s <= ns && rows; s++) for (k = 1; k <= rows; k++) {
            line = ""
            for (i = 1; i <= nc; i++)
                line = line "| " cell("degradation" SUBSEP order[k] SUBSEP sys[s] SUBSEP 44100 SUBSEP col[i])
            printf "%-34s%s\n", sprintf("%-8s %s", sys[s], order[k]), line
        }
        if ("offspeed" in parts) header("Off speed at 44100 Hz: system, speed, sigma (SNR)")
        np = split(offspeeds, sp, " "); no = split(offsigmas, os, " ")
        for (s = 1; s <= ns && ("offspeed" in parts); s++) for (p = 1; p <= np; p++) for (g = 1; g <= no; g++) {
            line = ""
            for (i = 1; i <= nc; i++)
                line = line "| " cell("offspeed" SUBSEP sp[p] " " os[g] SUBSEP sys[s] SUBSEP 44100 SUBSEP col[i])
            snr = sprintf("%.1f dB", 20 * log(0.7 / os[g]) / log(10))
            printf "%-34s%s\n", sprintf("%-8s x%-5s %-5s %8s", sys[s], sp[p], os[g], snr), line
        }
    }' "$work/results"

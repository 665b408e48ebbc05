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
# The real recordings (part "real") hold the faults of worn tapes and of their copies, each clean and
# with a noise floor of sigma 0.05 (23 dB), at 44100 Hz 16-bit (the rate rows at their own rate), three
# seeds a cell: dips and dropouts (one in every data block, placed by the seed), lossy round trips
# (lossy.sh: lame, oggenc, ffmpeg), phase and comb filters, hum, coloured noise and hiss, print-through,
# clipping, quiet recordings in 16 and 8 bits, low rates, inverted polarity, asymmetric duty. The
# off-speed part "speed" plays the tapes from 20 % slow to 20 % fast, clean and with the noise floor,
# also with -speed 25; the part "turbo" renders the ZX tape with two loaders' timings of its own (#11
# blocks), also ripped with -turbo. A column whose switches this build of casRIP refuses shows
# "refused" in every cell.
#
# Usage: tests/survey/survey.sh [BUILD_DIR]     (default: build; make survey runs it)
#   SURVEY_JOBS   recordings in flight at once (default: the number of cores)
#   SURVEY_SEEDS  seeds of the noise ladder (default: "1 2 3 4 5 6")
#   SURVEY_PARTS  "ladder degradations offspeed real speed turbo" (default all six)
#   SURVEY_COLUMNS the columns, one "name|switches" a line (default: the list below); the parts speed
#                 and turbo have theirs in SURVEY_SPEED_COLUMNS and SURVEY_TURBO_COLUMNS
#   SURVEY_SYSTEMS, SURVEY_RATES, SURVEY_SIGMAS  the rows of the noise ladder (defaults below)
#   SURVEY_OFFSPEED_SIGMAS  the noise of the off-speed rows (default below)
#   SURVEY_CELL_SEEDS  seeds of the parts real, speed and turbo (default: "1 2 3")
#   SURVEY_FLOOR_SIGMAS  their noise: none and the noise floor (default: "0 0.05")
#   SURVEY_REAL_ROWS  a grep pattern: only the rows of the part real whose names match it
#   SURVEY_TURBO_SETS  the timing sets of the part turbo, one "name|tapegen options" a line (default
#                 below; the options give pilot_t, sync1, sync2, zero and one)
set -euo pipefail

# The columns: a name, then casRIP's switches, or "@audio2tape" for fuse-emulator-utils' audio2tape
# (ZX rows only). Add a line to survey another front end, or give the whole list in SURVEY_COLUMNS.
DEFAULT_COLUMNS='default|
robust|-robust
decode|-decode
audio2tape|@audio2tape'
SURVEY_COLUMNS=${SURVEY_COLUMNS:-$DEFAULT_COLUMNS}
SPEED_COLUMNS='default|
robust|-robust
decode|-decode
-speed 25|-speed 25
robust -speed 25|-robust -speed 25
decode -speed 25|-decode -speed 25
audio2tape|@audio2tape'
SURVEY_SPEED_COLUMNS=${SURVEY_SPEED_COLUMNS:-$SPEED_COLUMNS}
TURBO_COLUMNS='default|
robust|-robust
decode|-decode
-turbo|-turbo
robust -turbo|-robust -turbo
decode -turbo|-decode -turbo
audio2tape|@audio2tape'
SURVEY_TURBO_COLUMNS=${SURVEY_TURBO_COLUMNS:-$TURBO_COLUMNS}

SYSTEMS=${SURVEY_SYSTEMS:-"MSX1200 MSX2400 ZX"}
RATES=${SURVEY_RATES:-"22050 44100 48000"}
SIGMAS=${SURVEY_SIGMAS:-"0 0.02 0.03 0.05 0.07 0.10 0.14 0.20 0.28 0.40 0.56 0.80"}
OFFSPEEDS="0.90 1.10"
OFFSPEED_SIGMAS=${SURVEY_OFFSPEED_SIGMAS:-"0.10 0.20 0.28 0.40"}
CELL_SEEDS=${SURVEY_CELL_SEEDS:-"1 2 3"}
FLOOR_SIGMAS=${SURVEY_FLOOR_SIGMAS:-"0 0.05"}
SPEEDS="0.80 0.85 0.90 1.15 1.20"

# The faults of real recordings at 44100 Hz: a name, the options of survey_degrade, and the lossy round
# trip after it (lossy.sh), if any.
REAL_ROWS='dip to 10 % for 15 ms|dip=0.10:15|
dip to 25 % for 50 ms|dip=0.25:50|
dropout 1 ms|dropout=1|
dropout 3 ms|dropout=3|
MP3 128 kbit/s||mp3:128
MP3 64 kbit/s||mp3:64
Ogg Vorbis q3||ogg:3
all-pass 1st order 2 kHz|allpass=2000|
all-pass 2nd order 2 kHz|allpass2=2000|
comb 0.8 at 0.15 ms|comb=0.8:0.15|
comb 0.5 at 0.30 ms|comb=0.5:0.30|
hum 50 Hz -12 dB|hum=50:-12|
hum 60 Hz -12 dB|hum=60:-12|
pink noise 0.05|pink=0.05|
brown noise 0.10|brown=0.10|
hiss 2-10 kHz 0.05|hiss=0.05:2000:10000|
print-through -30 dB 1.5 s|print=-30:1.5|
clipped at +6 dB|clip=6|
clipped at +12 dB|clip=12|
quiet -30 dBFS 16-bit|quiet=-30|
quiet -36 dBFS 16-bit|quiet=-36|
quiet -42 dBFS 16-bit|quiet=-42|
quiet -30 dBFS 8-bit|quiet=-30 bits=8|
quiet -36 dBFS 8-bit|quiet=-36 bits=8|
rate 8000 Hz|rate=8000|
rate 11025 Hz|rate=11025|
inverted polarity|invert=1|
duty +10 %|duty=0.10|
duty +25 %|duty=0.25|'
[ -n "${SURVEY_REAL_ROWS:-}" ] && REAL_ROWS=$(grep -E -- "$SURVEY_REAL_ROWS" <<< "$REAL_ROWS" || true)

# Turbo loaders' timings for tapegen (T-states of the pilot pulse, the syncs, the ZERO and ONE pulses).
TURBO_SETS='1800/500/550/600/1200|pilot_t=1800 sync1=500 sync2=550 zero=600 one=1200 pilot=3000
ROM x2 1084/333/367/427/855|pilot_t=1084 sync1=333 sync2=367 zero=427 one=855'
TURBO_SETS=${SURVEY_TURBO_SETS:-$TURBO_SETS}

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

# --- one recording (run in parallel by xargs) ---------------------------------------------------------
# SYSTEM RATE SOURCE SIGMA SEED PART ROW OPTIONS LOSSY COLUMNSET COMPARE: SOURCE names the clean
# recording in src/, COLUMNSET is standard, speed or turbo, COMPARE the further options of survey_compare.
if [ "${1:-}" = --one ]; then
    shift
    build=$1 work=$2 system=$3 rate=$4 source=$5 sigma=$6 seed=$7 part=$8 row=$9 options=${10} lossy=${11} compare=${13}
    case ${12} in speed) columns=$SURVEY_SPEED_COLUMNS ;; turbo) columns=$SURVEY_TURBO_COLUMNS ;; *) columns=$SURVEY_COLUMNS ;; esac
    here=$(cd "$(dirname "$0")" && pwd)
    case $system in ZX) original="$work/src/zx.tap" ;; *) original="$work/src/$system-$rate.tsx" ;; esac
    tmp=$(mktemp -d "$work/run.XXXXXX")
    noise="seed=$seed"
    [ "$sigma" != 0 ] && noise="noise=$sigma seed=$seed"
    # shellcheck disable=SC2086
    "$build/survey_degrade" "$work/src/$source.wav" "$tmp/rec.wav" $options $noise > /dev/null
    if [ -n "$lossy" ]; then
        "$here/lossy.sh" "$tmp/rec.wav" "$tmp/copy.wav" "$lossy"
        mv "$tmp/copy.wav" "$tmp/rec.wav"
    fi
    while IFS='|' read -r column switches; do
        if [ "$switches" = @audio2tape ]; then
            [ "$system" = ZX ] && command -v audio2tape > /dev/null || continue
            audio2tape "$tmp/rec.wav" "$tmp/out.tzx" > /dev/null 2>&1 || true
        elif [ -n "$switches" ] && [[ ";$SURVEY_REFUSED;" == *";$switches;"* ]]; then
            continue
        else
            # shellcheck disable=SC2086
            "$build/casRIP" -di $switches -wav "$tmp/rec.wav" -tsx "$tmp/out.tzx" < /dev/null > /dev/null || true
        fi
        # A rip that wrote no tape compares as an empty one.
        [ -s "$tmp/out.tzx" ] || printf 'ZXTape!\x1a\x01\x14' > "$tmp/out.tzx"
        # shellcheck disable=SC2086
        result=$("$build/survey_compare" "$original" "$tmp/out.tzx" 4 $compare 2> /dev/null || echo "0 4 0")
        echo "$part|$row|$system|$rate|$column|$result"
        rm -f "$tmp/out.tzx"
    done <<< "$columns"
    rm -rf "$tmp"
    exit 0
fi

build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
jobs=${SURVEY_JOBS:-$(nproc 2>/dev/null || echo 4)}
seeds=${SURVEY_SEEDS:-"1 2 3 4 5 6"}
parts=${SURVEY_PARTS:-"ladder degradations offspeed real speed turbo"}
has() { [[ " $parts " == *" $1 "* ]]; }

for tool in survey_degrade survey_compare casRIP msxgen tapegen; do
    [ -x "$build/$tool" ] || { echo "missing $build/$tool (build first)"; exit 1; }
done
command -v audio2tape > /dev/null || echo "audio2tape is missing (fuse-emulator-utils): its column stays empty"
if has real; then
    for tool in lame oggenc ffmpeg; do
        command -v $tool > /dev/null || { echo "missing $tool (lame, vorbis-tools, ffmpeg): the lossy rows need it"; exit 1; }
    done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
started=$(date +%s)

# --- the clean tapes -----------------------------------------------------------------------------------
"$build/tapegen" tap "$work/src/blob.tap" data:255:1024:77
"$build/tapegen" tap "$work/src/zx.tap" header:3:survey:1024:32768:0 data:255:1024:78 \
    header:3:second:256:40000:0 data:255:256:79 data:255:2:80
speeds=1
has degradations && speeds="$speeds $(cut -d'|' -f3 <<< "$DEGRADATIONS" | tr '\n' ' ')"
has offspeed && speeds="$speeds $OFFSPEEDS"
has speed && speeds="$speeds $SPEEDS"
speeds=$(tr ' ' '\n' <<< "$speeds" | grep . | sort -u)
rates=$RATES
if has degradations || has offspeed || has real || has speed || has turbo; then
    [[ " $rates " == *" 44100 "* ]] || rates="$rates 44100"
fi
zx_wav() { # OUT.wav RATE TAPEGEN_OPTIONS...: the ZX tape with a second of silence in front
    local out=$1 rate=$2
    shift 2
    "$build/tapegen" wav "$out.raw.wav" "$work/src/zx.tap" "$rate" "$@"
    "$build/survey_degrade" "$out.raw.wav" "$out" lead=1000
    rm -f "$out.raw.wav"
}
for system in $SYSTEMS; do
    for rate in $rates; do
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
                zx_wav "$out" "$rate" speed="$(awk -v s="$speed" 'BEGIN { printf "%.9f", 1 / s }')"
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
turbo_systems=""
if has turbo && [[ " $SYSTEMS " == *" ZX "* ]]; then
    turbo_systems=ZX
    n=0
    while IFS='|' read -r name timings; do
        n=$((n + 1))
        # shellcheck disable=SC2086
        zx_wav "$work/src/ZX-44100-turbo$n.wav" 44100 $timings
    done <<< "$TURBO_SETS"
fi

# --- the columns this build refuses: casRIP ends in an error without a tape on a clean recording -------
"$build/tapegen" tap "$work/src/probe.tap" data:255:16:1
"$build/tapegen" wav "$work/src/probe.wav" "$work/src/probe.tap" 44100 pilot=500
refused=""
while IFS='|' read -r column switches; do
    [ "$switches" = @audio2tape ] || [ -z "$switches" ] && continue
    [[ ";$refused;" == *";$switches;"* ]] && continue
    rm -f "$work/probe.tzx"
    # shellcheck disable=SC2086
    "$build/casRIP" -di $switches -wav "$work/src/probe.wav" -tsx "$work/probe.tzx" < /dev/null > /dev/null 2>&1 &&
        [ -s "$work/probe.tzx" ] || refused="$refused;$switches"
done <<< "$(
    { has ladder || has degradations || has offspeed || has real; } && echo "$SURVEY_COLUMNS"
    has speed && echo "$SURVEY_SPEED_COLUMNS"
    has turbo && echo "$SURVEY_TURBO_COLUMNS"
)"
export SURVEY_REFUSED=${refused#;}

# --- the list of recordings, per part ------------------------------------------------------------------
# One entry: SYSTEM RATE SOURCE SIGMA SEED PART ROW OPTIONS LOSSY COLUMNSET COMPARE, each ended by a NUL.
entry() { printf '%s\0' "$@" >> "$work/list.$part"; }
for part in ladder degradation offspeed real speed turbo; do : > "$work/list.$part"; done
for system in $SYSTEMS; do
    if has ladder; then
        part=ladder
        for rate in $RATES; do
            for sigma in $SIGMAS; do
                for seed in $seeds; do
                    [ "$sigma" = 0 ] && [ "$seed" != "${seeds%% *}" ] && continue
                    entry "$system" "$rate" "$system-$rate-1" "$sigma" "$seed" ladder "$sigma" "" "" standard ""
                done
            done
        done
    fi
    if has degradations; then
        part=degradation
        while IFS='|' read -r name options speed; do
            entry "$system" 44100 "$system-44100-$speed" 0 1 degradation "$name" "$options" "" standard ""
        done <<< "$DEGRADATIONS"
    fi
    if has offspeed; then
        part=offspeed
        for speed in $OFFSPEEDS; do
            for sigma in $OFFSPEED_SIGMAS; do
                for seed in $seeds; do
                    entry "$system" 44100 "$system-44100-$speed" "$sigma" "$seed" offspeed "$speed $sigma" "" "" standard ""
                done
            done
        done
    fi
    if has real && [ -n "$REAL_ROWS" ]; then
        part=real
        while IFS='|' read -r name options lossy; do
            for sigma in $FLOOR_SIGMAS; do
                for seed in $CELL_SEEDS; do
                    entry "$system" 44100 "$system-44100-1" "$sigma" "$seed" real "$name;$sigma" "$options" "$lossy" standard bytes
                done
            done
        done <<< "$REAL_ROWS"
    fi
    if has speed; then
        part=speed
        for speed in $SPEEDS; do
            for sigma in $FLOOR_SIGMAS; do
                for seed in $CELL_SEEDS; do
                    entry "$system" 44100 "$system-44100-$speed" "$sigma" "$seed" speed "$speed;$sigma" "" "" speed ""
                done
            done
        done
    fi
done
if [ -n "$turbo_systems" ]; then
    part=turbo
    n=0
    while IFS='|' read -r name timings; do
        n=$((n + 1))
        written=$(awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); t[kv[1]] = kv[2] }
                         printf "timings=%s,%s,%s,%s,%s", t["pilot_t"], t["sync1"], t["sync2"], t["zero"], t["one"] }' \
            <<< "$timings")
        for sigma in $FLOOR_SIGMAS; do
            for seed in $CELL_SEEDS; do
                entry ZX 44100 "ZX-44100-turbo$n" "$sigma" "$seed" turbo "$name;$sigma" "" "" turbo "$written"
            done
        done
    done <<< "$TURBO_SETS"
fi
export SURVEY_COLUMNS SURVEY_SPEED_COLUMNS SURVEY_TURBO_COLUMNS
: > "$work/results"
timings=""
for part in ladder degradation offspeed real speed turbo; do
    [ -s "$work/list.$part" ] || continue
    part_started=$(date +%s)
    xargs -0 -n 11 -P "$jobs" "$here/survey.sh" --one "$build" "$work" < "$work/list.$part" >> "$work/results"
    timings="$timings, $part $(($(tr -cd '\0' < "$work/list.$part" | wc -c) / 11)) in $(($(date +%s) - part_started)) s"
done

# --- the table -----------------------------------------------------------------------------------------
names=$(cut -d'|' -f1 <<< "$SURVEY_COLUMNS" | tr '\n' ' ')
recordings=$(cat "$work"/list.* | tr -cd '\0' | wc -c)
echo "Blocks ripped byte for byte (share of the data blocks) and junk blocks per recording"
echo "seeds of the noise ladder: $seeds; $((recordings / 11)) recordings, $(($(date +%s) - started)) s on $jobs jobs"
echo "recordings and time per part: ${timings#, }"
[ -n "$SURVEY_REFUSED" ] && echo "switches refused by this build of casRIP: ${SURVEY_REFUSED//;/, }"
cut -d'|' -f1 <<< "$DEGRADATIONS" > "$work/degradation_names"
cut -d'|' -f1 <<< "$REAL_ROWS" > "$work/real_names"
cut -d'|' -f1 <<< "$TURBO_SETS" > "$work/turbo_names"
column_names() { cut -d'|' -f1 <<< "$1" | tr '\n' ';'; }
column_switches() { cut -d'|' -f2 <<< "$1" | tr '\n' ';'; }
awk -F'|' -v names="$names" -v degradations="$work/degradation_names" -v rates="$RATES" -v sigmas="$SIGMAS" \
    -v systems="$SYSTEMS" -v offspeeds="$OFFSPEEDS" -v offsigmas="$OFFSPEED_SIGMAS" \
    -v realnames="$work/real_names" -v turbonames="$work/turbo_names" -v floors="$FLOOR_SIGMAS" \
    -v speeds="$SPEEDS" -v refused=";$SURVEY_REFUSED;" \
    -v std_names="$(column_names "$SURVEY_COLUMNS")" -v std_switches="$(column_switches "$SURVEY_COLUMNS")" \
    -v speed_names="$(column_names "$SURVEY_SPEED_COLUMNS")" \
    -v speed_switches="$(column_switches "$SURVEY_SPEED_COLUMNS")" \
    -v turbo_names="$(column_names "$SURVEY_TURBO_COLUMNS")" \
    -v turbo_switches="$(column_switches "$SURVEY_TURBO_COLUMNS")" '
    {
        nr6 = split($6, r, " ")
        key = $1 SUBSEP $2 SUBSEP $3 SUBSEP $4 SUBSEP $5
        exact[key] += r[1]; total[key] += r[2]; junk[key] += r[3]; count[key]++
        parts[$1] = 1
        if ($1 == "real" && nr6 >= 5) { kept[key] += r[4]; bytes[key] += r[5] }
        if ($1 == "turbo" && nr6 >= 8)
            for (f = 1; f <= 5; f++)
                if (r[3 + f] != "-" && (!((key, f) in tmax) || r[3 + f] + 0 > tmax[key, f])) tmax[key, f] = r[3 + f] + 0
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
    # The tables of the parts real, speed and turbo: columns of their own, at least 16 wide.
    function use_columns(n, s) {
        nuse = split(n, use, ";") - 1; split(s, use_sw, ";")
        for (i = 1; i <= nuse; i++) width[i] = length(use[i]) > 16 ? length(use[i]) : 16
    }
    function wide_header(title, labelwidth) {
        printf "\n%s\n", title
        printf "%-" labelwidth "s", ""
        for (i = 1; i <= nuse; i++) printf "| %-" width[i] "s", use[i]
        printf "\n"
    }
    function wide_row(label, labelwidth, part, row, sy,    i, key, text, line) {
        line = ""; any = 0
        for (i = 1; i <= nuse; i++) {
            key = part SUBSEP row SUBSEP sy SUBSEP 44100 SUBSEP use[i]
            if (use_sw[i] != "" && index(refused, ";" use_sw[i] ";")) text = "  refused"
            else if (key in count) {
                text = sprintf("%6.1f %% %6.2f", 100 * exact[key] / total[key], junk[key] / count[key])
            } else text = "  -"
            line = line sprintf("| %-" width[i] "s", text)
        }
        printf "%-" labelwidth "s%s\n", label, line
    }
    function noise_label(sigma) {
        return sigma == 0 ? "clean" : sprintf("%.1f dB", 20 * log(0.7 / sigma) / log(10))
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
        nf = split(floors, fl, " ")
        if ("real" in parts) {
            while ((getline name < realnames) > 0) real[++nreal] = name
            use_columns(std_names, std_switches)
            wide_header("Real recordings at 44100 Hz 16-bit (rate rows at their rate): system, fault, noise", 46)
            for (s = 1; s <= ns; s++) for (k = 1; k <= nreal; k++) for (g = 1; g <= nf; g++)
                wide_row(sprintf("%-8s %-26s %8s", sys[s], real[k], noise_label(fl[g])), 46, "real",
                         real[k] ";" fl[g], sys[s])
            shown = 0
            for (s = 1; s <= ns; s++) for (k = 1; k <= nreal; k++) for (g = 1; g <= nf; g++) {
                if (real[k] !~ /dip|dropout/) continue
                if (!shown++) wide_header("Dips and dropouts: the bytes of the counted blocks that came out at their place", 46)
                line = ""
                for (i = 1; i <= nuse; i++) {
                    key = "real" SUBSEP real[k] ";" fl[g] SUBSEP sys[s] SUBSEP 44100 SUBSEP use[i]
                    text = (key in bytes) && bytes[key] > 0 ? sprintf("%6.2f %%", 100 * kept[key] / bytes[key]) : "  -"
                    line = line sprintf("| %-" width[i] "s", text)
                }
                printf "%-46s%s\n", sprintf("%-8s %-26s %8s", sys[s], real[k], noise_label(fl[g])), line
            }
        }
        if ("speed" in parts) {
            use_columns(speed_names, speed_switches)
            wide_header("Off speed at 44100 Hz: system, speed, noise", 28)
            np = split(speeds, sp, " ")
            for (s = 1; s <= ns; s++) for (p = 1; p <= np; p++) for (g = 1; g <= nf; g++)
                wide_row(sprintf("%-8s x%-5s %8s", sys[s], sp[p], noise_label(fl[g])), 28, "speed",
                         sp[p] ";" fl[g], sys[s])
        }
        if ("turbo" in parts) {
            while ((getline name < turbonames) > 0) turbo[++nturbo] = name
            use_columns(turbo_names, turbo_switches)
            wide_header("ZX turbo blocks (#11) at 44100 Hz: timings in T-states (pilot/syncs/zero/one), noise", 52)
            for (k = 1; k <= nturbo; k++) for (g = 1; g <= nf; g++)
                wide_row(sprintf("ZX       %-32s %8s", turbo[k], noise_label(fl[g])), 52, "turbo",
                         turbo[k] ";" fl[g], "ZX")
            shown = 0
            for (k = 1; k <= nturbo; k++) for (g = 1; g <= nf; g++) for (i = 1; i <= nuse; i++) {
                key = "turbo" SUBSEP turbo[k] ";" fl[g] SUBSEP "ZX" SUBSEP 44100 SUBSEP use[i]
                if (!((key, 1) in tmax)) continue
                if (!shown++)
                    printf "\n%s\n%-69s| %-7s| %-7s| %-7s| %-7s| %-7s\n",
                           "Turbo: the largest difference of the blocks that came out whole from the written T-states, in %",
                           "", "pilot", "sync 1", "sync 2", "zero", "one"
                line = sprintf("ZX       %-32s %8s  %-17s", turbo[k], noise_label(fl[g]), use[i])
                for (f = 1; f <= 5; f++) line = line sprintf("| %6.2f ", tmax[key, f])
                print line
            }
        }
    }' "$work/results"

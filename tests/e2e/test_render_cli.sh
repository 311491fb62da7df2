#!/usr/bin/env bash
# The render tool's command line: good runs give a 32-bit float WAV of the
# input's length, rate and channels; bypass gives the input back; every bad
# argument is a message on stderr, a non-zero exit and no output file.
set -euo pipefail

render="${VORNIDE_RENDER:?VORNIDE_RENDER must name the render tool}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

failures=0
passes=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }

# Byte offset of the first sample in a WAV file (just past the "data" chunk header).
data_offset() {
    local at
    at="$(grep -obUa 'data' "$1" | head -n 1 | cut -d: -f1)"
    echo $((at + 8))
}

# Bytes [from, from+count) of the sample data of a 32-bit float WAV.
sample_bytes() {
    local file="$1" from="$2" count="$3"
    tail -c +$(($(data_offset "$file") + from + 1)) "$file" | head -c "$count"
}

# Input files: float so that the tool reads them without any conversion;
# lengths that are not a multiple of the block size.
sox -n -r 44100 -c 2 -e floating-point -b 32 "$work/stereo.wav" synth 0.5 sine 220 sine 331 gain -3
sox -n -r 48000 -c 1 -e floating-point -b 32 "$work/mono.wav" synth 0.3 sine 440 gain -6
sox -n -r 96000 -c 2 -b 16 "$work/int16.wav" synth 0.1 sine 1000 gain -6
sox -n -r 22050 -c 6 -e floating-point -b 32 "$work/six.wav" synth 0.1 sine 300 gain -6

# soxi warns about JUCE's short float "fmt " chunk; only the answer matters.
info() { soxi "$1" "$2" 2>/dev/null; }

check_format() {
    local in="$1" out="$2" what="$3"
    if [[ ! -f "$out" ]]; then
        fail "$what: no output file"
        return
    fi
    [[ "$(info -e "$out")" == "Floating Point PCM" ]] || fail "$what: encoding is $(info -e "$out")"
    [[ "$(info -b "$out")" == "32" ]] || fail "$what: $(info -b "$out") bits"
    [[ "$(info -s "$out")" == "$(info -s "$in")" ]] || fail "$what: $(info -s "$out") samples, want $(info -s "$in")"
    [[ "$(info -r "$out")" == "$(info -r "$in")" ]] || fail "$what: rate $(info -r "$out"), want $(info -r "$in")"
    [[ "$(info -c "$out")" == "$(info -c "$in")" ]] || fail "$what: $(info -c "$out") channels, want $(info -c "$in")"
    pass
}

# --- good runs -------------------------------------------------------------
good_runs=(
    "stereo.wav||"
    "stereo.wav|--block 1|dry=80 m24=0 lpfCombo=2 hpfCombo=1"
    "stereo.wav|--block 100000|"
    "mono.wav|--channels 1 --block 333|p24=100"
    "mono.wav|--block 64|"
    "int16.wav||bp=1"
    "six.wav|--block 128|"
)
n=0
for entry in "${good_runs[@]}"; do
    IFS='|' read -r in opts settings <<<"$entry"
    read -r -a opts <<<"$opts"
    read -r -a settings <<<"$settings"
    out="$work/good$n.wav"
    n=$((n + 1))
    what="$in ${opts[*]} ${settings[*]}"
    if ! "$render" "${opts[@]}" "$work/$in" "$out" "${settings[@]}" 2>"$work/err"; then
        fail "$what: failed ($(cat "$work/err"))"
        continue
    fi
    [[ ! -s "$work/err" ]] || fail "$what: wrote to stderr: $(cat "$work/err")"
    check_format "$work/$in" "$out" "$what"
done

# The processed signal is not the input (the engine ran), but it is finite
# and of a sensible level.
peak="$(sox "$work/good0.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')"
awk -v p="$peak" 'BEGIN { exit !(p > 0.1 && p < 4) }' || fail "default render peak $peak"
if cmp -s <(sample_bytes "$work/stereo.wav" 0 100000) <(sample_bytes "$work/good0.wav" 0 100000); then
    fail "default render equals its input"
else
    pass
fi

# --- bypass gives the input back -----------------------------------------
# Bypass on from the start: the first frame is the input (the restart fade
# starts at 0); then wet and restart ramps rise until the smoothed switch
# passes one half (133 samples) and the wet ramp falls back to 0 (about 265
# samples in); from then on every sample is the input's, bit for bit.
for channels in 2 1; do
    in="$work/stereo.wav"
    opts=()
    if [[ $channels == 1 ]]; then
        in="$work/mono.wav"
        opts=(--channels 1)
    fi
    out="$work/bypass$channels.wav"
    "$render" "${opts[@]}" --block 77 "$in" "$out" bp=1
    check_format "$in" "$out" "bypass, $channels channels"
    frame=$((4 * channels))
    total=$(($(info -s "$in") * frame))
    if cmp -s <(sample_bytes "$in" 0 "$frame") <(sample_bytes "$out" 0 "$frame"); then pass; else
        fail "bypass, $channels channels: first frame differs"
    fi
    from=$((300 * frame))
    if cmp <(sample_bytes "$in" "$from" $((total - from))) <(sample_bytes "$out" "$from" $((total - from))); then pass; else
        fail "bypass, $channels channels: output differs from input after sample 300"
    fi
    # In between, the processed path shows.
    if cmp -s <(sample_bytes "$in" "$frame" $((200 * frame))) <(sample_bytes "$out" "$frame" $((200 * frame))); then
        fail "bypass, $channels channels: no crossfade at the start"
    else
        pass
    fi
done

# --- bad arguments ---------------------------------------------------------
touch "$work/empty.wav"
printf 'RIFF....WAVEnot really a wav file' >"$work/garbage.wav"
in="$work/stereo.wav"
out="$work/bad.wav"
bad_runs=(
    "no arguments|"
    "only the input|$in"
    "missing input file|$work/missing.wav $out"
    "empty input file|$work/empty.wav $out"
    "unreadable input|$work/garbage.wav $out"
    "input is a folder|$work $out"
    "block 0|--block 0 $in $out"
    "block x|--block x $in $out"
    "block negative|--block -5 $in $out"
    "block without value|$in $out --block"
    "channels 3|--channels 3 $in $out"
    "channels 0|--channels 0 $in $out"
    "unknown option|--frobnicate $in $out"
    "unknown short option|-x $in $out"
    "ID without =|$in $out dry"
    "ID without value|$in $out dry="
    "empty ID|$in $out =5"
    "value not a number|$in $out dry=loud"
    "value a lone sign|$in $out dry=-"
    "value with trailing text|$in $out dry=5x"
    "value with two points|$in $out dry=1.2.3"
    "value not finite|$in $out dry=inf"
    "level above its range|$in $out dry=150"
    "level below its range|$in $out m24=-1"
    "choice beyond its list|$in $out lpfCombo=3"
    "choice between entries|$in $out hpfCombo=1.5"
    "switch half on|$in $out bp=0.5"
    "unknown id|$in $out volume=3"
    "id in another case|$in $out DRY=3"
    "output folder missing|$in $work/no/such/folder/out.wav"
)
for entry in "${bad_runs[@]}"; do
    what="${entry%%|*}"
    read -r -a args <<<"${entry#*|}"
    rm -f "$out"
    set +e
    "$render" "${args[@]}" >"$work/stdout" 2>"$work/err"
    status=$?
    set -e
    ok=1
    if [[ $status -eq 0 ]]; then
        fail "$what: exit 0"
        ok=0
    fi
    if [[ ! -s "$work/err" ]] || ! grep -q '^vornide-render: ' "$work/err"; then
        fail "$what: no message on stderr"
        ok=0
    fi
    if [[ -e "$out" || -e "$work/no" ]]; then
        fail "$what: left an output file behind"
        ok=0
    fi
    # The temporary file the tool writes first must be gone as well.
    if compgen -G "$work/bad*" >/dev/null; then
        fail "$what: left a temporary file: $(ls "$work"/bad*)"
        rm -f "$work"/bad*
        ok=0
    fi
    [[ $ok == 1 ]] && pass
    echo "  $what: $(head -n 1 "$work/err")"
done

# A named message for the cases a user most often gets wrong.
"$render" "$in" "$out" volume=3 2>"$work/err" || true
grep -q 'unknown parameter id: volume' "$work/err" || fail "unknown id message: $(cat "$work/err")"
"$render" "$work/missing.wav" "$out" 2>"$work/err" || true
grep -q 'missing.wav' "$work/err" || fail "missing input message does not name the file: $(cat "$work/err")"
"$render" "$in" "$out" dry=150 2>"$work/err" || true
grep -q 'dry' "$work/err" || fail "range message does not name the id: $(cat "$work/err")"

echo "$passes passed, $failures failed"
[[ $failures == 0 ]]

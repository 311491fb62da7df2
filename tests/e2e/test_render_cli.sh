#!/usr/bin/env bash
# The render tool's command line: good runs give a 32-bit float WAV of the
# input's length, rate and channels; bypass gives the input back; every bad
# argument or input is a message on stderr, a non-zero exit and no output
# file; an output that exists and is not a regular file is left as it is; a
# rate below 8000 Hz is processed at the engine's 48000 Hz, which the tool
# says; a NaN or infinite input sample comes out as silence.
set -euo pipefail

render="${VORNIDE_RENDER:?VORNIDE_RENDER must name the render tool}"
testtool="${VORNIDE_TESTTOOL:?VORNIDE_TESTTOOL must name vornide-testtool}"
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

# Writes a WAV file byte by byte, for inputs that sox does not make: format
# tag, channels, rate, bits per sample, frames of a sine per channel, then
# optionally the data size that the header claims ("-": the true one) and a
# frame whose left sample is given a value (nan, inf, 0, ...).
make_wav() {
    python3 - "$@" <<'PY'
import math, struct, sys
out, tag, channels, rate, bits, frames = sys.argv[1], *map(int, sys.argv[2:7])
claim = sys.argv[7] if len(sys.argv) > 7 else "-"
bad = (int(sys.argv[8]), float(sys.argv[9])) if len(sys.argv) > 9 else None
size = 4 if tag == 3 and bits == 32 else max(1, (bits + 7) // 8)
data = bytearray()
for i in range(frames):
    for c in range(channels):
        v = 0.4 * math.sin(2 * math.pi * (220 + 110 * c) * i / rate)
        if bad and i == bad[0] and c == 0:
            v = bad[1]
        if tag == 3:
            data += struct.pack("<f" if size == 4 else "<e", v)
        elif size == 1:
            data += struct.pack("<B", int(v * 127) + 128)
        else:
            data += int(v * (2 ** (8 * size - 1) - 1)).to_bytes(size, "little", signed=True)
fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * size, channels * size, bits)
claimed = len(data) if claim == "-" else int(claim)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", claimed) + data
open(out, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
}

# Input files: float so that the tool reads them without any conversion;
# lengths that are not a multiple of the block size.
sox -n -r 44100 -c 2 -e floating-point -b 32 "$work/stereo.wav" synth 0.5 sine 220 sine 331 gain -3
sox -n -r 48000 -c 1 -e floating-point -b 32 "$work/mono.wav" synth 0.3 sine 440 gain -6
sox -n -r 96000 -c 2 -b 16 "$work/int16.wav" synth 0.1 sine 1000 gain -6
sox -n -r 22050 -c 6 -e floating-point -b 32 "$work/six.wav" synth 0.1 sine 300 gain -6
make_wav "$work/pcm8.wav" 1 2 44100 8 3000
make_wav "$work/pcm24.wav" 1 1 32000 24 3000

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
    "pcm8.wav|--block 100|"
    "pcm24.wav||"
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
# Headers that claim more than the file holds: 200 frames short, and 4 GB.
make_wav "$work/truncated.wav" 3 2 44100 32 1000
head -c -1600 "$work/truncated.wav" >"$work/cut.wav" && mv "$work/cut.wav" "$work/truncated.wav"
make_wav "$work/claims-gigabytes.wav" 3 2 44100 32 100 4294967000
# Sample formats that JUCE's reader reads as silence or noise.
make_wav "$work/pcm12.wav" 1 2 44100 12 1000
make_wav "$work/pcm7.wav" 1 2 44100 7 1000
make_wav "$work/float16.wav" 3 1 44100 16 1000
make_wav "$work/float64.wav" 3 1 44100 64 1000
make_wav "$work/no-frames.wav" 1 2 44100 16 0
sox -n -r 44100 -c 2 "$work/aiff.aiff" synth 0.1 sine 440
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
    "six channels|$work/six.wav $out"
    "stereo input with --channels 1|--channels 1 $in $out"
    "header claims frames the file lacks|$work/truncated.wav $out"
    "header claims gigabytes|$work/claims-gigabytes.wav $out"
    "12-bit PCM|$work/pcm12.wav $out"
    "7-bit PCM|$work/pcm7.wav $out"
    "float tag with 16 bits|$work/float16.wav $out"
    "float tag with 64 bits|$work/float64.wav $out"
    "no frames|$work/no-frames.wav $out"
    "not a WAV file|$work/aiff.aiff $out"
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

grep -q 'six.wav has 6 channels' <(set +e; "$render" "$work/six.wav" "$out" 2>&1) || fail "channel message does not say why"
grep -q 'claims 1000 frames, more than the file holds' <(set +e; "$render" "$work/truncated.wav" "$out" 2>&1) \
    || fail "short file message does not say why"

# --- outputs that are not regular files are left as they are --------------
mkdir "$work/folder"
echo kept >"$work/folder/inside"
mkfifo "$work/fifo"
echo kept >"$work/target"
ln -s "$work/target" "$work/link-to-file"
ln -s "$work/folder" "$work/link-to-folder"
ln -s "$work/nowhere" "$work/dangling-link"
for name in folder fifo link-to-file link-to-folder dangling-link; do
    target="$work/$name"
    before="$(stat -c '%F %i %s' "$target"; readlink "$target" || true)"
    set +e
    timeout 60 "$render" "$in" "$target" >"$work/stdout" 2>"$work/err"
    status=$?
    set -e
    after="$(stat -c '%F %i %s' "$target"; readlink "$target" || true)"
    if [[ $status -eq 0 ]] || ! grep -q "^vornide-render: refusing to replace $target" "$work/err"; then
        fail "output $name: status $status, $(cat "$work/err")"
    elif [[ $after != "$before" ]]; then
        fail "output $name changed: $before -> $after"
    elif [[ $(cat "$work/target") != kept || $(cat "$work/folder/inside") != kept || -e "$work/nowhere" ]]; then
        fail "output $name: what it leads to changed"
    elif compgen -G "$work/${name}_temp*" >/dev/null || compgen -G "$work/.${name}_temp*" >/dev/null; then
        fail "output $name: left a temporary file"
    else
        pass
    fi
    echo "  output $name: $(head -n 1 "$work/err")"
done

# --- below 8000 Hz the engine runs at 48000 Hz, and says so ---------------
make_wav "$work/low.wav" 3 2 4000 32 4000
# The same samples, with 48000 Hz in the header.
python3 - "$work/low.wav" "$work/low-as-48k.wav" <<'PY'
import struct, sys
wav = bytearray(open(sys.argv[1], "rb").read())
struct.pack_into("<II", wav, 24, 48000, 48000 * 8)
open(sys.argv[2], "wb").write(wav)
PY
"$render" "$work/low.wav" "$work/out-low.wav" 2>"$work/err" || fail "4000 Hz input: failed ($(cat "$work/err"))"
grep -q '^vornide-render: the input is at 4000 Hz; the engine ran at 48000 Hz$' "$work/err" \
    || fail "4000 Hz input: no word on the engine's rate: $(cat "$work/err")"
"$render" "$work/low-as-48k.wav" "$work/out-48k.wav" 2>"$work/err" || fail "48000 Hz input failed"
[[ ! -s "$work/err" ]] || fail "48000 Hz input: wrote to stderr: $(cat "$work/err")"
[[ "$(info -r "$work/out-low.wav")" == 4000 ]] || fail "4000 Hz input: output at $(info -r "$work/out-low.wav") Hz"
if cmp -s <(sample_bytes "$work/out-low.wav" 0 32000) <(sample_bytes "$work/out-48k.wav" 0 32000); then pass; else
    fail "4000 Hz input: not processed as the same samples at 48000 Hz"
fi

# --- a NaN or infinite sample comes out as silence -------------------------
# The output is, to the bit, that of the input with a 0 in its place; with
# bypass on, it is the input everywhere else (after the start's crossfade).
make_wav "$work/zero.wav" 3 2 48000 32 24000 - 12000 0
for bad in nan inf -inf; do
    make_wav "$work/bad.wav" 3 2 48000 32 24000 - 12000 "$bad"
    for setting in dry=50 bp=1; do
        "$render" "$work/bad.wav" "$work/out-bad.wav" "$setting" 2>"$work/err" || fail "$bad, $setting: failed"
        "$render" "$work/zero.wav" "$work/out-zero.wav" "$setting"
        if cmp -s <(sample_bytes "$work/out-bad.wav" 0 192000) <(sample_bytes "$work/out-zero.wav" 0 192000); then pass; else
            fail "$bad, $setting: the output is not that of a 0 in its place"
        fi
        rms="$("$testtool" levels "$work/out-bad.wav" --channel 0 --start 0.3 --length 0.19 | awk '$1 == "rms" { print $2 }')"
        awk -v r="$rms" 'BEGIN { exit !(r + 0 > 0.01 && r + 0 < 10) }' || fail "$bad, $setting: rms after it is $rms"
    done
    from=$((300 * 8))
    if cmp -s <(sample_bytes "$work/zero.wav" "$from" $((192000 - from))) <(sample_bytes "$work/out-bad.wav" "$from" $((192000 - from))); then
        pass
    else
        fail "$bad, bypassed: the output is not the input"
    fi
done

# --- the test tool refuses a bad WAV file with a message -------------------
set +e
"$testtool" levels "$work/garbage.wav" --channel 0 --start 0 --length 1 >/dev/null 2>"$work/err"
status=$?
set -e
if [[ $status -eq 1 ]] && grep -q 'cannot read WAV file' "$work/err"; then pass; else
    fail "test tool on a bad file: status $status, $(cat "$work/err")"
fi

echo "$passes passed, $failures failed"
[[ $failures == 0 ]]

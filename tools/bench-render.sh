#!/usr/bin/env bash
# CPU time of the render tool on 60 seconds of 48 kHz stereo, all four voices
# and the dry signal at their default level: user + system seconds and the
# real-time factor (60 s / CPU time), the median of several runs.
#
#   tools/bench-render.sh [RENDER] [RUNS]
#
# RENDER defaults to $VORNIDE_RENDER, then build/tools/vornide-render.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-${VORNIDE_RENDER:-$root/build/tools/vornide-render}}"
runs="${2:-5}"
seconds=60

if [[ ! -x "$render" ]]; then
    echo "bench-render: no render tool at $render" >&2
    exit 1
fi
command -v sox >/dev/null || { echo "bench-render: needs sox" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The processor sets up its preset folders under HOME: not in the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# Plucked notes on both channels, a different line on each, with a little noise.
sox -q -n -r 48000 -c 2 -b 24 "$work/in.wav" \
    synth "$seconds" pluck E2 pluck A3 synth "$seconds" pinknoise mix \
    gain -n -3 remix 1v0.9,2v0.1 1v0.1,2v0.9

TIMEFORMAT='%3U %3S'
cpu=()
for ((i = 0; i < runs; ++i)); do
    t=$({ time "$render" "$work/in.wav" "$work/out.wav" >/dev/null 2>&1; } 2>&1)
    cpu+=("$(awk '{ printf "%.3f", $1 + $2 }' <<<"$t")")
    echo "run $((i + 1)): $t (user sys) -> ${cpu[-1]} s"
done

median=$(printf '%s\n' "${cpu[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
awk -v m="$median" -v s="$seconds" 'BEGIN { printf "median CPU time %.3f s for %d s of 48 kHz stereo: %.1f times faster than real time\n", m, s, s / m }'

#!/usr/bin/env bash
# Runs the libFuzzer targets, each for the given number of seconds (default
# 300), side by side, starting from the committed seed corpus. Builds them
# first with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   tools/fuzz.sh [seconds]
#
# VORNIDE_FUZZ_BUILD_DIR: the build folder (default build-asan beside build).
# VORNIDE_FUZZ_TARGETS:   which targets (default "fuzz_state fuzz_render fuzz_preset
#                         fuzz_settings").
# VORNIDE_FUZZ_LOW_RATES: 1 keeps fuzz_render between 8000 and 24000 Hz.
# Inputs that the run finds new stay in <build>/fuzz/<target>/corpus for the
# next run; a crashing input is written to <build>/fuzz/<target>/ and its
# path printed. Exits non-zero when any target found a fault, or left
# anything in its temporary folder, <build>/fuzz/<target>/tmp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
build="${VORNIDE_FUZZ_BUILD_DIR:-${VORNIDE_BUILD_DIR:-$root/build}-asan}"
targets=(${VORNIDE_FUZZ_TARGETS:-fuzz_state fuzz_render fuzz_preset fuzz_settings})
jobs="$(nproc)"

source "$root/tools/sanitizer-env.sh"

if [[ "${VORNIDE_FUZZ_SKIP_BUILD:-0}" != 1 ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVORNIDE_SANITIZE=address,undefined -DVORNIDE_BUILD_FUZZ=ON \
        -DVORNIDE_BUILD_TOOLS=OFF -DVORNIDE_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
fi

# Longest input per target: a state block, preset file or settings file of a
# few kilobytes, or a header and about two thousand stereo frames of audio.
declare -A max_len=([fuzz_state]=16384 [fuzz_render]=8192 [fuzz_preset]=16384 [fuzz_settings]=16384)

pids=()
for t in "${targets[@]}"; do
    work="$build/fuzz/$t"
    mkdir -p "$work/corpus"
    dict=()
    if [[ -f "$root/tests/fuzz/$t.dict" ]]; then
        dict=(-dict="$root/tests/fuzz/$t.dict")
    fi
    # The committed seeds are read, never written: new inputs go to the work
    # corpus. The target's temporary folder (its private HOME is made there)
    # is in the work folder too, where a crash (which skips its removal)
    # leaves it.
    rm -rf "$work/tmp"
    mkdir "$work/tmp"
    TMPDIR="$work/tmp" "$build/tests/fuzz/$t" "$work/corpus" "$root/tests/fuzz/corpus/$t" "${dict[@]}" \
        -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$work/" >"$work/log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t="${targets[$i]}"
    work="$build/fuzz/$t"
    if wait "${pids[$i]}"; then
        result=ok
        left="$(ls -A "$work/tmp")"
        if [[ -n $left ]]; then
            result="FAILED, leaving in $work/tmp: ${left//$'\n'/ }"
            status=1
        else
            rmdir "$work/tmp"
        fi
    else
        result=FAILED
        status=1
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)"
    speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)"
    echo "$t: $result, ${runs:-?} executions (${speed:-?}/s), corpus $(ls "$work/corpus" | wc -l) inputs"
    if [[ $result == FAILED ]]; then
        grep -E 'ERROR|fuzz_[a-z]+:|runtime error|SUMMARY|Test unit written' "$work/log" | head -n 20 || true
        echo "full log: $work/log"
    fi
done
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through
# CTest; then, with clang, runs all unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, and
# each fuzz target for a short fixed time. Any sanitizer report fails the run.
#
# VORNIDE_BUILD_DIR:    the main build folder (default build); the sanitized
#                       builds go beside it, into <build>-asan and <build>-tsan.
# VORNIDE_FUZZ_SECONDS: how long each fuzz target runs (default 60).
# VORNIDE_JOBS:         parallel build and test jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORNIDE_BUILD_DIR:-$root/build}"
jobs="${VORNIDE_JOBS:-$(nproc)}"
fuzz_seconds="${VORNIDE_FUZZ_SECONDS:-60}"

step() { printf '\n=== %s (%d s so far)\n' "$1" "$SECONDS"; }

# Nothing here may see the real HOME (the unit tests also make their own).
run_unit_tests() {
    local home status=0
    home="$(mktemp -d)"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$@" || status=$?
    rm -rf "$home"
    return "$status"
}

step "Setting up"
"$root/tools/setup.sh"
source "$root/tools/sanitizer-env.sh"

# Every option given: the folder may come from tools/run.sh, which builds
# without the tests, and a cached "off" would leave CTest nothing to run.
step "Building everything"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNIDE_BUILD_TESTS=ON -DVORNIDE_BUILD_BENCH=ON \
    -DVORNIDE_BUILD_TOOLS=ON -DVORNIDE_BUILD_FUZZ=OFF -DVORNIDE_SANITIZE=
cmake --build "$build" -j "$jobs"

step "Running every test"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"

# Sanitized builds, with clang (the fuzz targets need it, and they share the
# one AddressSanitizer build of JUCE): only the test and fuzz executables and
# what they link are built.
sanitized_config=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                  -DVORNIDE_BUILD_TOOLS=OFF -DVORNIDE_BUILD_BENCH=OFF)

step "Building with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$build-asan" "${sanitized_config[@]}" -DVORNIDE_SANITIZE=address,undefined -DVORNIDE_BUILD_FUZZ=ON
cmake --build "$build-asan" -j "$jobs" --target vornide_tests fuzz_state fuzz_render fuzz_preset fuzz_settings

step "Running the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
run_unit_tests "$build-asan/tests/vornide_tests"

step "Building with ThreadSanitizer"
cmake -S "$root" -B "$build-tsan" "${sanitized_config[@]}" -DVORNIDE_SANITIZE=thread
cmake --build "$build-tsan" -j "$jobs" --target vornide_tests

step "Running the threading tests under ThreadSanitizer"
run_unit_tests "$build-tsan/tests/vornide_tests" --gtest_filter='Threading.*'

step "Fuzzing, $fuzz_seconds s per target"
VORNIDE_FUZZ_BUILD_DIR="$build-asan" VORNIDE_FUZZ_SKIP_BUILD=1 "$root/tools/fuzz.sh" "$fuzz_seconds"

step "All tests passed"

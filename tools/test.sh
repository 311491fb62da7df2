#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through
# CTest; then, with clang, runs all unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, and
# each fuzz target for a short fixed time. Any sanitizer report fails the run.
# Everything runs with a temporary folder of its own, inside TMPDIR (which
# JUCE honours too); whatever a step leaves in it fails the run, by name, and
# the folder goes at the end, so TMPDIR stays as it was.
#
# VORNIDE_BUILD_DIR:    the main build folder (default build); the sanitized
#                       builds go beside it, into <build>-asan and <build>-tsan.
# VORNIDE_FUZZ_SECONDS: how long each fuzz target runs (default 60).
# VORNIDE_JOBS:         parallel build and test jobs (default: all cores).
# VORNIDE_E2E_KEEP=1:   the end-to-end tests keep their folders; the run's
#                       temporary folder is then kept, named, and what is
#                       left in it fails nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORNIDE_BUILD_DIR:-$root/build}"
jobs="${VORNIDE_JOBS:-$(nproc)}"
fuzz_seconds="${VORNIDE_FUZZ_SECONDS:-60}"

# Absolute: the tests run in other folders.
run_tmp="$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/vornide-test-run.XXXXXX")")"
export TMPDIR="$run_tmp"
# Desktop helpers that JUCE starts and waits for only briefly (gsettings,
# dconf) write nothing, however late they answer: the tests and their own
# mains say so too, for runs without this script.
export GSETTINGS_BACKEND=memory DCONF_PROFILE=/dev/null
declare -A left_by=()
current_step=

# Names, once, what the steps so far left in the run's temporary folder.
check_leftovers()
{
    local path
    while IFS= read -r -d '' path; do
        [[ -n ${left_by[$path]:-} ]] && continue
        left_by[$path]=$current_step
        echo "LEFT BEHIND in the temporary folder by \"$current_step\": $path," \
             "holding: $(find "$run_tmp/$path" -mindepth 1 -printf '%P ' | head -c 300)" >&2
    done < <(find "$run_tmp" -mindepth 1 -maxdepth 1 -printf '%P\0')
}

step()
{
    check_leftovers
    current_step=$1
    printf '\n=== %s (%d s so far)\n' "$1" "$SECONDS"
}

# The processes that still run with this run's temporary folder: none once
# the steps are over, unless something was left running. Interrupted, CTest
# quits at once, while its tests still stop what they started: they get a
# minute for that.
run_processes()
{
    local file
    # grep's own environment must not name the folder; a subshell's shows
    # what this script was started with.
    for file in $(TMPDIR=/ grep -lsxzF "TMPDIR=$run_tmp" /proc/[0-9]*/environ); do
        file=${file#/proc/}
        echo "${file%/environ}"
    done
}

# True when nothing of the run runs any more and nothing is left in its
# temporary folder (VORNIDE_E2E_KEEP=1 keeps folders on purpose); says what
# is otherwise.
run_left_nothing()
{
    local pids deadline=$((SECONDS + 60)) clean=0
    while pids="$(run_processes)"; [[ -n $pids ]] && ((SECONDS < deadline)); do
        sleep 1
    done
    if [[ -n $pids ]]; then
        echo "FAILED: still running after the tests:" >&2
        ps -o pid=,args= -p "${pids//$'\n'/,}" >&2 || true
        clean=1
    fi
    check_leftovers
    if ((${#left_by[@]} > 0)) && [[ ${VORNIDE_E2E_KEEP:-0} != 1 ]]; then
        echo "FAILED: the tests left ${#left_by[@]} item(s) in the temporary folder: ${!left_by[*]}" >&2
        clean=1
    fi
    return "$clean"
}

# On every way out: the check above, once; then the folder goes, made
# removable first (a test may have taken its permissions away).
checked=0
finish()
{
    local status=$?
    set +e
    if ((checked == 0)) && ! run_left_nothing && ((status == 0)); then
        status=1
    fi
    if [[ ${VORNIDE_E2E_KEEP:-0} == 1 ]]; then
        echo "kept the run's temporary folder $run_tmp" >&2
    else
        chmod -R u+rwx "$run_tmp" 2>/dev/null
        rm -rf "$run_tmp"
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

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
results="$build/Testing/results.xml"
rm -f "$results"
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --output-junit "$results" || status=$?
# CTest names the tests that it skipped (they cannot run here) but not why:
# each said so in its output, an end-to-end test on a line of its own, a
# unit test on the line after GoogleTest's "Skipped".
if [[ -f $results ]] && ! python3 - "$results" <<'EOF'
import sys
import xml.etree.ElementTree as ET

for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is None:
        continue
    lines = (case.findtext("system-out") or "").splitlines()
    reasons = [line.removeprefix("SKIPPED: ") for line in lines if line.startswith("SKIPPED: ")]
    reasons += [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.endswith(": Skipped")]
    print(f"SKIPPED {case.get('name')}: {'; '.join(reasons) or 'no reason given'}", file=sys.stderr)
EOF
then
    echo "cannot read the skipped tests from $results" >&2
fi
((status == 0)) || exit "$status"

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

checked=1
run_left_nothing
step "All tests passed"

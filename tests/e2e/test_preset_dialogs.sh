#!/usr/bin/env bash
# The unit tests of JUCE's own save dialog and message box, which need a
# screen: run on a private Xvfb display, none of them may be skipped.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_BUILD_DIR:?set VORNIDE_BUILD_DIR to the build folder}"
readonly UNIT_TESTS="$VORNIDE_BUILD_DIR/tests/vornide_tests"
[[ -x $UNIT_TESTS ]] || e2e_fail "no unit tests at $UNIT_TESTS"

e2e_start_xvfb
output="$E2E_DIR/dialogs.log"
status=0
VORNIDE_TEST_DISPLAY="$DISPLAY" timeout 300 "$UNIT_TESTS" --gtest_filter='PresetDialog.*' >"$output" 2>&1 || status=$?
cat "$output" >&2
((status == 0)) || e2e_fail "the dialog tests failed (status $status)"
grep -q '^\[  PASSED  \] [1-9]' "$output" || e2e_fail "no dialog test passed"
! grep -q '^\[  SKIPPED \]' "$output" || e2e_fail "dialog tests were skipped although a screen was there"
e2e_log "PASS"

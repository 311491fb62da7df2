#!/usr/bin/env bash
# A second instance of the real application starts while the first one is
# saving a preset: the first one's write is held after its temporary file is
# written and before it takes the preset's name, as on a slow disk, until the
# second shows its window (its set-ups have run). The second leaves that
# temporary file alone, so the save goes through: no "Preset not saved"
# message, the preset holds the sound, the box shows it, and the state kept
# at quit names it.
#
# The holding is a library loaded with LD_PRELOAD (tests/support/tool/
# HoldRename.cpp).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly SAVED="$E2E_PRESET_ROOT/User/Mine.VornidePreset"
readonly MESSAGE="Preset not saved"

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 || e2e_fail "cannot write settings"

gate="$E2E_DIR/hold-save"
e2e_use_juce_dialogs
e2e_start_app_holding_rename "$gate" "$SAVED"
first_pid=$E2E_APP_PID
e2e_wait_app_ready
e2e_wait_for_panel "the default levels" --mark empty m24=50 m12=50 dry=50 p12=50 p24=50

e2e_save_preset_as "Mine"
e2e_wait_for 20 "the save to be held" test -e "$gate.held"
temporary=$(find "$E2E_PRESET_ROOT/User" -name '.vornide-*.tmp')
[[ -n $temporary && $(wc -l <<<"$temporary") -eq 1 ]] || e2e_fail "not one temporary file being saved: $temporary"
e2e_log "the save holds before $(basename "$temporary") becomes Mine.VornidePreset"

e2e_start_app
second_pid=$E2E_APP_PID second_log=$E2E_APP_LOG
e2e_wait_for "$E2E_START_TIMEOUT" "the second instance's window" e2e_has_window_of "$second_pid"
[[ -f $temporary ]] || e2e_fail "the second instance removed the temporary file of the first one's save"

rm "$gate"
e2e_wait_for 20 "the saved preset" test -f "$SAVED"
[[ $(grep -c '<PARAM id=' "$SAVED") -eq 9 ]] || e2e_fail "the saved preset does not hold the nine parameters: $(cat "$SAVED")"
grep -qF '<PARAM id="dry" value="50.0"/>' "$SAVED" || e2e_fail "the saved preset does not hold the sound"
[[ -z $(find "$E2E_PRESET_ROOT" -name '.vornide-*') ]] || e2e_fail "temporaries stayed: $(find "$E2E_PRESET_ROOT" -name '.vornide-*')"
E2E_APP_PID=$first_pid
e2e_expect_responsive >/dev/null
! e2e_window_named "$MESSAGE" || e2e_fail "the first instance says the preset was not saved"
! grep -q "VORNIDE:" "$second_log" || e2e_fail "the second instance reported a failure: $(grep "VORNIDE:" "$second_log")"

# The first quits last: the state kept is its own.
e2e_signal_instances_cleanly "$second_pid" "$first_pid"
e2e_expect_state "$(e2e_read_state)" "field presetName Mine" "field presetSubdir User" "field presetChanged 0"
e2e_log "PASS"

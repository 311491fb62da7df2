#!/usr/bin/env bash
# Two instances of the real application on a fresh home, whose clocks
# disagree: the second takes the first one's staging folder for an old
# leftover and removes it while the first turns it into Factory.
#
# The first fills its staging folder with every factory preset and is held
# just before the rename into Factory; the folder is made to look two hours
# old, as from a clock that differs. The second starts, removes the first
# file inside that folder and is held there. The first is let go (it would
# make the folder Factory), then the second (which would go on deleting
# inside whatever the folder became). Factory ends whole, holding all 11
# presets byte for byte: the second claimed the folder before removing
# anything, so the first's rename found no staging folder, the first said
# that its unpack failed, and the second, finding no Factory, unpacked it
# itself. Nothing temporary is left.
#
# The holding is a library loaded with LD_PRELOAD that holds one rename or
# removal until the test lets it go (tests/support/tool/HoldRename.cpp).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_SOURCE_DIR:?set VORNIDE_SOURCE_DIR to the source folder}"
readonly FAILED="VORNIDE: the factory presets could not be unpacked into $E2E_PRESET_ROOT: the folder it was unpacking into was removed or replaced meanwhile"

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 || e2e_fail "cannot write settings"
# The tool's processor made the preset folders: the home is fresh again.
rm -rf "$E2E_PRESET_ROOT"

first_gate="$E2E_DIR/hold-first" second_gate="$E2E_DIR/hold-second"

e2e_start_app_holding_rename "$first_gate" "$E2E_PRESET_ROOT/Factory"
first_pid=$E2E_APP_PID first_log=$E2E_APP_LOG
e2e_wait_for 45 "the first instance's rename into Factory to be held" test -e "$first_gate.held"
staging=$(find "$E2E_PRESET_ROOT" -mindepth 1 -maxdepth 1 -type d -name '.vornide-*.tmp')
[[ -n $staging && $(wc -l <<<"$staging") -eq 1 ]] || e2e_fail "not one staging folder: $staging"
[[ $(find "$staging" -type f | wc -l) -eq 11 ]] || e2e_fail "the staging folder does not hold the 11 factory presets"
touch -d "2 hours ago" "$staging"
e2e_log "the first instance holds before its rename of $(basename "$staging"), made to look two hours old"

e2e_start_app_holding_rename "$second_gate" "$E2E_PRESET_ROOT/.vornide-*.tmp/*" VORNIDE_HOLD_CALL=unlinkat VORNIDE_HOLD_AFTER=1
second_pid=$E2E_APP_PID second_log=$E2E_APP_LOG
e2e_wait_for 45 "the second instance's removal to be held" test -e "$second_gate.held"
e2e_log "the second instance holds after its first removal inside the folder"

rm "$first_gate"
e2e_wait_for "$E2E_START_TIMEOUT" "the first instance's window" e2e_has_window_of "$first_pid"
rm "$second_gate"
e2e_wait_for "$E2E_START_TIMEOUT" "the second instance's window" e2e_has_window_of "$second_pid"

e2e_expect_packed_presets
[[ $(find "$E2E_PRESET_ROOT/Factory" -type f | wc -l) -eq 11 ]] || e2e_fail "Factory does not hold exactly 11 presets"
[[ -z $(find "$E2E_PRESET_ROOT" -name '.vornide-*') ]] || e2e_fail "temporaries stayed: $(find "$E2E_PRESET_ROOT" -name '.vornide-*')"
grep -qxF "$FAILED" "$first_log" || e2e_fail "the first instance did not say that its unpack failed: $(cat "$first_log")"
! grep -q "VORNIDE:" "$second_log" || e2e_fail "the second instance reported a failure: $(grep "VORNIDE:" "$second_log")"

e2e_signal_instances_cleanly "$first_pid" "$second_pid"
e2e_expect_packed_presets
e2e_log "PASS"

#!/usr/bin/env bash
# Two instances of the real application started together on a fresh home,
# the first one's unpack slowed down: it stops after its eighth factory
# preset, as on a slow disk, while the second starts, sets up and fills its
# own copy up to the rename into Factory. Neither removes what the other
# writes: the first finishes and makes Factory, the second finds it made and
# drops its copy. Afterwards Factory holds all 11 presets byte for byte,
# nothing temporary is left, and neither says that anything failed.
#
# The slowing is a library loaded with LD_PRELOAD that holds one rename until
# the test lets it go (tests/support/tool/HoldRename.cpp).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_SOURCE_DIR:?set VORNIDE_SOURCE_DIR to the source folder}"

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 || e2e_fail "cannot write settings"
# The tool's processor made the preset folders: the home is fresh again.
rm -rf "$E2E_PRESET_ROOT"

first_gate="$E2E_DIR/hold-first" second_gate="$E2E_DIR/hold-second"

# The first: held right after its eighth file went into its staging folder.
e2e_start_app_holding_rename "$first_gate" "$E2E_PRESET_ROOT/.vornide-*.tmp/*" VORNIDE_HOLD_COUNT=8 VORNIDE_HOLD_AFTER=1
first_pid=$E2E_APP_PID first_log=$E2E_APP_LOG
e2e_wait_for 45 "the first instance's unpack to be held" test -e "$first_gate.held"
staging=$(find "$E2E_PRESET_ROOT" -mindepth 1 -maxdepth 1 -type d -name '.vornide-*.tmp')
[[ -n $staging && $(wc -l <<<"$staging") -eq 1 ]] || e2e_fail "not one staging folder: $staging"
e2e_log "the first instance holds with $(find "$staging" -name '*.VornidePreset' | wc -l) presets in $(basename "$staging")"

# The second: held just before its own staging folder becomes Factory.
e2e_start_app_holding_rename "$second_gate" "$E2E_PRESET_ROOT/Factory"
second_pid=$E2E_APP_PID second_log=$E2E_APP_LOG
e2e_wait_for 45 "the second instance's unpack to be held" test -e "$second_gate.held"
[[ -d $staging ]] || e2e_fail "the second instance removed the staging folder the first one was filling"
[[ $(find "$staging" -name '*.VornidePreset' | wc -l) -eq 8 ]] || e2e_fail "the first one's staging folder changed"

rm "$first_gate"
e2e_wait_for "$E2E_START_TIMEOUT" "the first instance's window" e2e_has_window_of "$first_pid"
e2e_expect_packed_presets
e2e_log "the first instance made Factory"
rm "$second_gate"
e2e_wait_for "$E2E_START_TIMEOUT" "the second instance's window" e2e_has_window_of "$second_pid"

e2e_expect_packed_presets
[[ $(find "$E2E_PRESET_ROOT/Factory" -type f | wc -l) -eq 11 ]] || e2e_fail "Factory does not hold exactly 11 presets"
[[ -z $(find "$E2E_PRESET_ROOT" -name '.vornide-*') ]] || e2e_fail "temporaries stayed: $(find "$E2E_PRESET_ROOT" -name '.vornide-*')"
for log in "$first_log" "$second_log"; do
    ! grep -q "VORNIDE:" "$log" || e2e_fail "an instance reported a failure: $(grep "VORNIDE:" "$log")"
done

e2e_signal_instances_cleanly "$first_pid" "$second_pid"
e2e_expect_packed_presets
e2e_log "PASS"

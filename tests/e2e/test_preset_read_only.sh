#!/usr/bin/env bash
# A preset the musician made read-only (mode 444) is their protection: saving
# over it in the real application, run without root's power to override file
# permissions, shows the "Preset not saved" message and leaves the file with
# its bytes and its mode. The start removes what a killed save or unpack
# left two hours ago (a temporary file of 100 MB, a staging folder) and
# nothing else: not a temporary file that another instance may be writing.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_SOURCE_DIR:?set VORNIDE_SOURCE_DIR to the source folder}"
readonly KEEP="$E2E_PRESET_ROOT/User/Keep.VornidePreset"
readonly KEPT_BYTES="$VORNIDE_SOURCE_DIR/resources/presets/Factory/Bright Organ.VornidePreset"
readonly MESSAGE="Preset not saved"

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 || e2e_fail "cannot write settings"

mkdir -p "$E2E_PRESET_ROOT/User"
cp -- "$KEPT_BYTES" "$KEEP"
chmod 444 "$KEEP"
truncate -s 100M "$E2E_PRESET_ROOT/User/.vornide-0123456789abcdef.tmp"
mkdir -p "$E2E_PRESET_ROOT/.vornide-5.tmp/Factory"
echo left >"$E2E_PRESET_ROOT/.vornide-5.tmp/Factory/Default.VornidePreset"
echo mine >"$E2E_PRESET_ROOT/User/.vornide-notes.tmp"
touch -h -d '2 hours ago' "$E2E_PRESET_ROOT/User/.vornide-0123456789abcdef.tmp" "$E2E_PRESET_ROOT/.vornide-5.tmp" \
    "$E2E_PRESET_ROOT/User/.vornide-notes.tmp"
echo another >"$E2E_PRESET_ROOT/User/.vornide-abc.tmp"

e2e_use_juce_dialogs
# As a musician's program runs: a read-only file stays so.
e2e_start_app "${E2E_OBEYING_PERMISSIONS[@]}"
e2e_wait_app_ready
grep -q '^CapBnd:.*' "/proc/$E2E_APP_PID/status" || e2e_fail "cannot read the application's capabilities"
e2e_log "the application's bounding set: $(awk '$1 == "CapBnd:" { print $2 }' "/proc/$E2E_APP_PID/status")"

[[ ! -e $E2E_PRESET_ROOT/User/.vornide-0123456789abcdef.tmp ]] || e2e_fail "the leftover temporary file is still there"
[[ ! -e $E2E_PRESET_ROOT/.vornide-5.tmp ]] || e2e_fail "the leftover temporary folder is still there"
[[ $(cat "$E2E_PRESET_ROOT/User/.vornide-notes.tmp") == mine ]] || e2e_fail "a file of another name was touched"
[[ $(cat "$E2E_PRESET_ROOT/User/.vornide-abc.tmp") == another ]] || e2e_fail "a temporary being written was touched"

e2e_wait_for_panel "the default levels" --mark empty m24=50 m12=50 dry=50 p12=50 p24=50

# The save button, the name of the read-only preset typed and confirmed.
e2e_save_preset_as "Keep"

e2e_wait_for 20 "the message that the preset was not saved" e2e_window_named "$MESSAGE"
timeout 30 import -window "$E2E_FOUND" "$E2E_DIR/not-saved.png" || true
cmp -- "$KEPT_BYTES" "$KEEP" || e2e_fail "the read-only preset lost its bytes"
[[ $(stat -c %a "$KEEP") == 444 ]] || e2e_fail "the read-only preset has mode $(stat -c %a "$KEEP") now"
[[ $(ls -A "$E2E_PRESET_ROOT/User") == $'.vornide-abc.tmp\n.vornide-notes.tmp\nKeep.VornidePreset' ]] \
    || e2e_fail "the User folder holds: $(ls -A "$E2E_PRESET_ROOT/User")"

# The message goes with its button; the window answers.
timeout 10 xdotool key Return
e2e_wait_for 10 "the message to close" eval '! e2e_window_named "$MESSAGE"'
e2e_expect_responsive >/dev/null
e2e_close_app_cleanly
e2e_expect_state "$(e2e_read_state)" "field presetName Default" "field presetSubdir Factory"
cmp -- "$KEPT_BYTES" "$KEEP" || e2e_fail "the read-only preset lost its bytes"
[[ $(stat -c %a "$KEEP") == 444 ]] || e2e_fail "the read-only preset has mode $(stat -c %a "$KEEP") now"
e2e_log "PASS"

#!/usr/bin/env bash
# The real application started where its preset folder may not be made (the
# folder it belongs in is read-only, and the application runs without root's
# override of permissions): it runs, and says on stderr, once, why the preset
# folder could not be made: "Permission denied", not a later step's "No such
# file or directory". A start where it may be made unpacks everything and
# says nothing.
#
# Then its "User" folder cannot be made (a file is in its place): the
# application says so once, in the same words, and sets up the rest: every
# factory preset is unpacked. Once the file is gone, the next start makes
# the folder and says nothing.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_SOURCE_DIR:?set VORNIDE_SOURCE_DIR to the source folder}"
readonly CONFIG="$HOME/.config"
readonly TOLD="VORNIDE: the preset folder $E2E_PRESET_ROOT could not be made: Permission denied"
readonly USER_FOLDER="$E2E_PRESET_ROOT/User"
readonly USER_TOLD="VORNIDE: the preset folder $USER_FOLDER could not be made: File exists"

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 || e2e_fail "cannot write settings"
rm -rf "$E2E_PRESET_ROOT"
chmod 555 "$CONFIG"
e2e_on_cleanup "chmod 755 '$CONFIG'"

e2e_start_app "${E2E_OBEYING_PERMISSIONS[@]}"
e2e_wait_app_ready
e2e_wait_for_panel "the default levels" m24=50 m12=50 dry=50 p12=50 p24=50
e2e_expect_responsive >/dev/null
e2e_close_app
((E2E_APP_STATUS == 0)) || e2e_fail "quit with status $E2E_APP_STATUS"
e2e_log "stderr: $(grep "VORNIDE:" "$E2E_APP_LOG" | tr '\n' ' ')"
[[ $(grep -cxF "$TOLD" "$E2E_APP_LOG") -eq 1 ]] || e2e_fail "the cause was not said once: $(cat "$E2E_APP_LOG")"
! grep -q "No such file or directory" "$E2E_APP_LOG" || e2e_fail "a later step's failure was said"
[[ ! -e $E2E_PRESET_ROOT ]] || e2e_fail "the preset folder exists"

chmod 755 "$CONFIG"
e2e_start_app "${E2E_OBEYING_PERMISSIONS[@]}"
e2e_wait_app_ready
e2e_close_app_cleanly
! grep -q "VORNIDE:" "$E2E_APP_LOG" || e2e_fail "a start that may make the folder still reports: $(cat "$E2E_APP_LOG")"
e2e_expect_packed_presets

# The processor and then its editor each set the folders up.
rm -rf "$E2E_PRESET_ROOT"
mkdir -p "$E2E_PRESET_ROOT"
printf 'not a folder\n' >"$USER_FOLDER"
e2e_start_app
e2e_wait_app_ready
e2e_close_app_cleanly
e2e_log "stderr: $(grep "VORNIDE:" "$E2E_APP_LOG" | tr '\n' ' ')"
[[ $(grep -cxF "$USER_TOLD" "$E2E_APP_LOG") -eq 1 ]] || e2e_fail "User's cause was not said once: $(cat "$E2E_APP_LOG")"
[[ $(grep -c "VORNIDE:" "$E2E_APP_LOG") -eq 1 ]] || e2e_fail "more was said: $(cat "$E2E_APP_LOG")"
[[ $(cat "$USER_FOLDER") == "not a folder" ]] || e2e_fail "the file in User's place changed"
e2e_expect_packed_presets

rm "$USER_FOLDER"
e2e_start_app
e2e_wait_app_ready
e2e_close_app_cleanly
! grep -q "VORNIDE:" "$E2E_APP_LOG" || e2e_fail "a start that may make User still reports: $(cat "$E2E_APP_LOG")"
[[ -d $USER_FOLDER && ! -L $USER_FOLDER ]] || e2e_fail "User was not made"
e2e_expect_packed_presets
e2e_log "PASS"

#!/usr/bin/env bash
# The first start of the real application with little room for its presets
# (a 32 KiB file system mounted as the preset root): it runs, says on stderr
# that the factory presets could not be unpacked, and leaves no empty or cut
# preset file. A later start with room unpacks all 14 files byte for byte.
# A link planted as Factory/Default that leads outside makes no start write
# there: the packed file takes the link's place.
E2E_PRIVATE_MOUNTS=1 source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_SOURCE_DIR:?set VORNIDE_SOURCE_DIR to the source folder}"
readonly TOLD="VORNIDE: the factory presets could not be unpacked into $E2E_PRESET_ROOT: "

rm -rf "$E2E_PRESET_ROOT"
mkdir -p "$E2E_PRESET_ROOT"
e2e_mount_tmpfs "$E2E_PRESET_ROOT" size=32k,mode=0755

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 || e2e_fail "cannot write settings"

no_empty_presets()
{
    local empty
    empty=$(find "$E2E_PRESET_ROOT" -name '*.VornidePreset' -size -1c)
    [[ -z $empty ]] || e2e_fail "empty preset files: $empty"
}

e2e_start_app
e2e_wait_app_ready
e2e_wait_for 10 "the failed unpack on stderr" grep -qF "$TOLD" "$E2E_APP_LOG"
e2e_log "stderr: $(grep -F "$TOLD" "$E2E_APP_LOG")"
[[ $(grep -cF "$TOLD" "$E2E_APP_LOG") -eq 1 ]] || e2e_fail "the failure was said more than once"
e2e_wait_for_panel "the default levels" m24=50 m12=50 dry=50 p12=50 p24=50
e2e_expect_responsive >/dev/null
e2e_close_app_cleanly
no_empty_presets
[[ ! -e $E2E_PRESET_ROOT/Factory ]] || e2e_fail "Factory exists after a failed unpack; no later start would unpack again"
[[ -z $(find "$E2E_PRESET_ROOT" -name '.vornide-*') ]] || e2e_fail "temporary files stayed behind"
e2e_log "full: $(cd "$E2E_PRESET_ROOT" && find . | sort | tr '\n' ' ')"

# Room again: the next start unpacks everything.
mount -o remount,size=1m tmpfs "$E2E_PRESET_ROOT" || e2e_fail "cannot give the file system room"
e2e_start_app
e2e_wait_app_ready
e2e_close_app_cleanly
! grep -q "VORNIDE:" "$E2E_APP_LOG" || e2e_fail "a start with room still reports: $(cat "$E2E_APP_LOG")"
e2e_expect_packed_presets
[[ $(find "$E2E_PRESET_ROOT" -type f | wc -l) -eq 14 ]] || e2e_fail "the start with room did not leave exactly 14 presets"
e2e_log "with room: the 14 packed presets byte for byte"

# A dangling link planted where "Default" was.
outside="$E2E_DIR/outside.VornidePreset"
rm "$E2E_PRESET_ROOT/Factory/Default.VornidePreset"
ln -s "$outside" "$E2E_PRESET_ROOT/Factory/Default.VornidePreset"
e2e_start_app
e2e_wait_app_ready
e2e_close_app_cleanly
[[ ! -e $outside ]] || e2e_fail "a start wrote through the planted link to $outside"
[[ -f $E2E_PRESET_ROOT/Factory/Default.VornidePreset && ! -L $E2E_PRESET_ROOT/Factory/Default.VornidePreset ]] \
    || e2e_fail "Default was not restored in the link's place"
e2e_expect_packed_presets
e2e_log "PASS"

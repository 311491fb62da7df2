#!/usr/bin/env bash
# Quitting by a signal saves like quitting by the window: SIGTERM (logout,
# session managers, kill), SIGHUP (a closed terminal) and SIGINT (Ctrl-C) end
# the real application through its normal quit, with status 0, and its
# settings then hold the plugin state and the audio setup, as after the close
# button. Each starts once on a fresh account, where nothing is written
# unless the quit saves it, and once with a short stored state, which comes
# back with what the processor adds when it saves.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

expect_line()
{
    grep -qxF -- "$2" <<<"$3" || e2e_fail "$1: settings lack: $2"
}

e2e_start_xvfb
e2e_start_jack 48000

for signal in TERM HUP INT; do
    rm -f "$E2E_SETTINGS"
    e2e_start_app
    e2e_wait_app_ready
    e2e_signal_app_cleanly "$signal"

    after=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "SIG$signal: no readable state in the settings"
    for line in "param dry 50.0" "field presetName Default" "field editorWidth 512" "setting shouldMuteInput 1"; do
        expect_line "SIG$signal, fresh account" "$line" "$after"
    done
    # What the shell saves of the audio setup and the window, as at the close
    # button; JUCE stores no device setup that nobody chose.
    for key in audioSetup windowX windowY; do
        grep -q "^setting $key" <<<"$after" || e2e_fail "SIG$signal: the shell did not save $key"
    done

    # A stored state as short as one may be: two parameters and none of the
    # processor's fields. Saved again, it holds all nine and the fields.
    printf '<?xml version="1.0" encoding="UTF-8"?> <VornideIdentifier><PARAM id="dry" value="12.5"/><PARAM id="lpfCombo" value="2.0"/></VornideIdentifier>' \
        >"$E2E_DIR/short.xml"
    rm -f "$E2E_SETTINGS"
    e2e_tool write-settings "$E2E_SETTINGS" --jack system --state-xml-file "$E2E_DIR/short.xml" || e2e_fail "cannot write settings"
    e2e_start_app
    e2e_wait_app_ready
    e2e_signal_app_cleanly "$signal"
    after=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "SIG$signal: no readable state after a restore"
    for line in "param dry 12.5" "param lpfCombo 2.0" "param m24 50.0" "field editorWidth 512" "field monoInput 0" \
                "order dry lpfCombo bp hpfCombo m12 m24 p12 p24 ramdomBtn preset editor monoIn"; do
        expect_line "SIG$signal, stored state" "$line" "$after"
    done
    grep -q '^setting audioSetup .*deviceType="JACK"' <<<"$after" || e2e_fail "SIG$signal: the chosen audio setup was lost"
    e2e_log "SIG$signal: quit with status 0 and saved the state"
done

e2e_log "PASS"

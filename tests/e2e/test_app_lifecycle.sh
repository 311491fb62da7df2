#!/usr/bin/env bash
# First start of the real application on a fresh account: it finds the JACK
# server by itself, shows its window, and when the user presses the window's
# close button it quits cleanly and leaves its settings with the plugin state.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_xvfb
e2e_start_jack 48000

[[ ! -e $E2E_SETTINGS ]] || e2e_fail "the fresh HOME already holds settings"

e2e_start_app
e2e_wait_app_ready

# Without any saved setup the shell opens the first device type that has
# devices; with no sound card that is JACK, and it wires itself to "system".
connections=$(timeout 10 jack_lsp -c)
for pair in "system:capture_1 $E2E_APP_NAME:in_1" "system:capture_2 $E2E_APP_NAME:in_2" \
            "$E2E_APP_NAME:out_1 system:playback_1" "$E2E_APP_NAME:out_2 system:playback_2"; do
    read -r from to <<<"$pair"
    awk -v from="$from" -v to="$to" '
        /^[^ ]/ { port = $0 }
        /^ / { sub(/^ +/, ""); if (port == from && $0 == to) found = 1 }
        END { exit !found }' <<<"$connections" || e2e_fail "$from is not connected to $to"
done

e2e_close_app_cleanly

state=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "the settings file holds no readable filterState"
printf '%s\n' "$state" >&2

expect_line()
{
    grep -qxF -- "$1" <<<"$state" || e2e_fail "settings lack: $1"
}

# A new processor's state: the parameter tree with its nine parameters in id
# order, then the three children the processor adds, all at their defaults.
expect_line "root VornideIdentifier"
expect_line "order bp dry hpfCombo lpfCombo m12 m24 p12 p24 ramdomBtn preset editor monoIn"
for line in "param bp 0.0" "param dry 50.0" "param hpfCombo 0.0" "param lpfCombo 0.0" "param m12 50.0" \
            "param m24 50.0" "param p12 50.0" "param p24 50.0" "param ramdomBtn 0.0" \
            "field presetName Default" "field presetSubdir Factory" "field presetChanged 0" \
            "field editorWidth 512" "field editorHeight 512" "field monoInput 0"; do
    expect_line "$line"
done
# Nobody un-muted the input, and the shell stores that too.
expect_line "setting shouldMuteInput 1"

e2e_log "PASS"

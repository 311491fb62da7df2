#!/usr/bin/env bash
# Presets that the program once could not carry on, used in the real
# application as a musician uses them. One whose "monoIn" element holds 256
# attributes of its own is picked and the application quit: the next start
# gives back its levels and sets nothing aside (the program's own attribute,
# added at quit, once took the stored state past what a start takes). One
# holding <preset a="1"><keep/></preset> is picked and saved under a new
# name through JUCE's dialog: the saved file, picked afterwards, loads its
# levels (the writer once left a stray end tag in it).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly USER_DIR="$E2E_PRESET_ROOT/User"
e2e_use_juce_dialogs

# A preset file: the declaration, the root, and the given lines.
preset_text()
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<VornideIdentifier>\r\n%s</VornideIdentifier>\r\n' "$1"
}

# The five level elements: m24 m12 dry p12 p24.
level_lines()
{
    local id values=("$@") i=0
    for id in m24 m12 dry p12 p24; do
        printf '  <PARAM id="%s" value="%s.0"/>\r\n' "$id" "${values[i]}"
        i=$((i + 1))
    done
}

# Picks with the keyboard from the menu, which opens with the entry of the
# selected preset highlighted when it stands in the menu itself (a user
# preset): Up or Down the given number of times, then Return.
pick_from_selected()
{
    local i
    e2e_open_preset_menu
    for ((i = 0; i < $2; i++)); do
        timeout 10 xdotool key "$1"
    done
    timeout 10 xdotool key Return
    e2e_wait_for 10 "the preset menu to close" e2e_no_menu_open
}

attributes()
{
    local i
    for ((i = 0; i < $1; i++)); do
        printf ' a%d="%d"' "$i" "$i"
    done
}

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 1 || e2e_fail "cannot write settings"

# Sorted, the user presets stand last in the box: Heavy, then Odd.
mkdir -p "$USER_DIR"
preset_text "$(level_lines 11 22 33 44 55)  <monoIn$(attributes 256)/>"$'\r\n' >"$USER_DIR/Heavy.VornidePreset"
preset_text "$(level_lines 80 70 60 40 30)  <preset a=\"1\">"$'\r\n'"    <keep/>"$'\r\n'"  </preset>"$'\r\n' \
    >"$USER_DIR/Odd.VornidePreset"
heavy=(--mark empty m24=11 m12=22 dry=33 p12=44 p24=55)
odd=(--mark empty m24=80 m12=70 dry=60 p12=40 p24=30)

e2e_start_app
e2e_wait_app_ready
e2e_wait_for_panel "the default levels" --mark empty m24=50 m12=50 dry=50 p12=50 p24=50

e2e_pick_from_end 1
e2e_wait_for_panel "Odd's levels" "${odd[@]}"

# The save button opens JUCE's dialog; a name typed into its file name box
# and confirmed with Return writes the preset.
e2e_save_preset_as "Copy"
copy="$USER_DIR/Copy.VornidePreset"
e2e_wait_for 20 "the saved preset" test -f "$copy"
e2e_wait_for 10 "the save dialog to close" eval '! e2e_window_named "$E2E_SAVE_DIALOG"'
# The element that held a child is left out whole.
! grep -qE '<keep|</preset|<preset' "$copy" || { cat "$copy" >&2; e2e_fail "the saved preset holds pieces of <preset>"; }
e2e_log "saved $(wc -c <"$copy") bytes as Copy"

# The user presets are now Copy, Heavy and Odd, Copy selected: Heavy, then
# Copy, which loads its levels, then Heavy again.
pick_from_selected Down 1
e2e_wait_for_panel "Heavy's levels" "${heavy[@]}"
pick_from_selected Up 1
e2e_wait_for_panel "Copy's levels, which are Odd's" "${odd[@]}"
pick_from_selected Down 1
e2e_wait_for_panel "Heavy's levels again" "${heavy[@]}"

e2e_close_app_cleanly
kept=("field presetName Heavy" "field presetSubdir User" "field presetChanged 0"
    "param m24 11.0" "param m12 22.0" "param dry 33.0" "param p12 44.0" "param p24 55.0")
e2e_expect_state "$(e2e_read_state)" "${kept[@]}"

# The next start takes the stored state as it is: nothing set aside, the
# levels as Heavy left them.
e2e_start_app
e2e_wait_app_ready
e2e_wait_for_panel "Heavy's levels after the restart" "${heavy[@]}"
shopt -s nullglob
aside=("$E2E_SETTINGS".damaged*)
((${#aside[@]} == 0)) || e2e_fail "the start set the settings aside: ${aside[*]}"
! grep -q "set aside" "$E2E_APP_LOG" || e2e_fail "the application says it set settings aside"
e2e_close_app_cleanly
e2e_expect_state "$(e2e_read_state)" "${kept[@]}"

e2e_log "PASS"

#!/usr/bin/env bash
# The preset box of the real application, used as a person uses it. The
# first start sets up the preset folders with the packed presets; a factory
# preset picked from the box's "Factory" sub-menu with the mouse sets its
# levels (seen on the panel, heard in the sound, kept at quit); the save
# button's dialog, with a typed name confirmed, writes a user preset that is
# then listed and selected, and the next start shows it in the box.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_SOURCE_DIR:?set VORNIDE_SOURCE_DIR to the source folder}"
readonly PRESET_ROOT="$E2E_PRESET_ROOT"
e2e_use_juce_dialogs

# The amplitude of a frequency in the recorded output (channel 3, the first
# one that came back), over a stretch well inside the note.
output_amplitude()
{
    e2e_tool levels "$1" --channel 2 --start 0.6 --length 1.0 --freqs "$2" | awk '$1 == "amplitude" { print $3 }'
}

# The box in a screenshot matches the given rendering and not the one of
# Bright Organ, which proves the comparison tells the two apart.
look_at_box()
{
    e2e_screenshot "$E2E_SHOT" || return 1
    e2e_tool check-preset-box "$E2E_SHOT" "$1" >"$E2E_DIR/box-check.log" 2>&1 || return 1
    [[ $1 == "$E2E_DIR/bright-organ.png" ]] && return 0
    ! e2e_tool check-preset-box "$E2E_SHOT" "$E2E_DIR/bright-organ.png" >>"$E2E_DIR/box-check.log" 2>&1
}

e2e_start_xvfb
e2e_start_jack 48000

# The audio setup for JACK, the input un-muted; mono input on, which leaves
# a note of one frequency on both channels as it is. The tool's processor
# set up preset folders: they go, so that the application's first start
# finds none.
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 monoInput=1 || e2e_fail "cannot write settings"
rm -rf "$PRESET_ROOT"

e2e_start_app
e2e_wait_app_ready

# First start: "User" empty, the 14 packed presets byte for byte.
[[ -d $PRESET_ROOT/User && -z $(ls -A "$PRESET_ROOT/User") ]] || e2e_fail "no empty User folder after the first start"
e2e_expect_packed_presets
[[ $(find "$PRESET_ROOT" -type f | wc -l) -eq 14 ]] || e2e_fail "the first start did not leave exactly 14 presets"
e2e_log "first start: User, Factory (11) and Quellmar (3) as packed"

e2e_wait_for_panel "the default levels" --mark empty m24=50 m12=50 dry=50 p12=50 p24=50 monoInput=1

# The sound with "Default": the dry note comes through.
tone="$E2E_DIR/note.wav"
e2e_tool tone "$tone" --rate 48000 --freq 220 --seconds 2 --amp 0.25 || e2e_fail "cannot write the note"
e2e_play_through_app "$tone" "$E2E_DIR/default.wav" "Default"
before=$(output_amplitude "$E2E_DIR/default.wav" 220)
e2e_log "Default: the note's 220 Hz comes back at $before"

# Open the box, hover "Factory" (its fifth row: three rows, a separator and
# the "Predefined presets" heading above it), click its first preset.
e2e_open_preset_menu
e2e_menu_geometry 1 || e2e_fail "no menu window"
e2e_log "preset menu at $MX,$MY, $MW x $MH"
timeout 10 xdotool mousemove $((MX + 40)) $((MY + 146))
e2e_wait_for 10 "the Factory sub-menu" e2e_menus_open 2
e2e_menu_geometry 2 || e2e_fail "no sub-menu window"
e2e_log "Factory sub-menu at $MX,$MY, $MW x $MH"
# Over to the sub-menu along its first row, then the click on "Bright Organ".
timeout 10 xdotool mousemove $((MX + 10)) $((MY + 20))
sleep 0.2
e2e_mouse_click $((MX + 40)) $((MY + 20))

# "Bright Organ": dry 0, -2 50, -1 75, +1 75, +2 50.
e2e_wait_for_panel "Bright Organ's levels" --mark empty m24=50 m12=75 dry=0 p12=75 p24=50 monoInput=1
e2e_play_through_app "$tone" "$E2E_DIR/bright.wav" "Bright Organ"
after=$(output_amplitude "$E2E_DIR/bright.wav" 220)
octave_up=$(output_amplitude "$E2E_DIR/bright.wav" 440)
e2e_log "Bright Organ: 220 Hz at $after, 440 Hz at $octave_up"
awk -v b="$before" -v a="$after" 'BEGIN { exit !(b > 0.15 && a < b / 10) }' \
    || e2e_fail "the dry note did not go with Bright Organ's dry level 0 ($before -> $after)"
awk -v u="$octave_up" 'BEGIN { exit !(u > 0.02) }' || e2e_fail "no octave above with Bright Organ ($octave_up)"

# The save button opens JUCE's dialog; a name typed into its file name box
# and confirmed with Return writes the preset.
e2e_save_preset_as "My Tone"

saved="$PRESET_ROOT/User/My Tone.VornidePreset"
e2e_wait_for 20 "the saved preset" test -f "$saved"
e2e_window_named "$E2E_SAVE_DIALOG" && e2e_fail "the save dialog is still open"
# The loaded preset's own text: its nine values and its monoIn, as the mono
# flag still is.
cmp -- "$PRESET_ROOT/Factory/Bright Organ.VornidePreset" "$saved" || e2e_fail "the saved preset is not Bright Organ's text"
[[ $(ls -A "$PRESET_ROOT/User") == "My Tone.VornidePreset" ]] || e2e_fail "the User folder holds more than the saved preset"

# The box lists the new preset and shows it selected.
e2e_tool render-editor "$E2E_DIR/my-tone.png" presetName="My Tone" presetSubdir=User presetChanged=0 \
    || e2e_fail "cannot render the expected editor"
e2e_tool render-editor "$E2E_DIR/bright-organ.png" presetName="Bright Organ" presetSubdir=Factory presetChanged=0 \
    || e2e_fail "cannot render the editor for comparison"
e2e_wait_for 10 "the box to show My Tone" look_at_box "$E2E_DIR/my-tone.png"

e2e_close_app_cleanly
state=$(e2e_read_state)
e2e_expect_state "$state" "field presetName My Tone" "field presetSubdir User" "field presetChanged 0" \
    "param dry 0.0" "param m12 75.0" "param p12 75.0" "param m24 50.0" "param p24 50.0"

# The next start shows the saved preset in the box; it is still found there,
# so the preset is not marked as changed.
e2e_start_app
e2e_wait_app_ready
e2e_wait_for 20 "the box to show My Tone after the restart" look_at_box "$E2E_DIR/my-tone.png"
e2e_close_app_cleanly
e2e_expect_state "$(e2e_read_state)" "field presetName My Tone" "field presetSubdir User" "field presetChanged 0"

e2e_log "PASS"

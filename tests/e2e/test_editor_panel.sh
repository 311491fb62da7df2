#!/usr/bin/env bash
# The drawn panel of the real application, used as a person uses it. The
# window shows the stored state: each knob the film-strip frame of its level
# at its place, the bypass and mono toggles their pictures. A click turns
# bypass on (kept at quit, and heard: the output is the input), a drag of a
# knob with the mouse changes its level and shows the "*" mark, a value typed
# into a knob's value box sets the level (a number with a long exponent is
# taken as the number it is, text that does not start with a number leaves
# it),
# the mono toggle switches mono input,
# and the random button draws all five levels anew.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly LEVEL_IDS="m24 m12 dry p12 p24"

# True once the panel shows some knob at another frame than the stored levels give.
knobs_moved()
{
    e2e_look_at_panel "$@" && return 1
    grep -q '^editor ' <<<"$panel" && grep -q '^FAIL knob ' <<<"$panel"
}

# "ID=VALUE" for bypass and the five levels of a read-settings report.
stored_controls()
{
    awk '$1 == "param" && $2 ~ /^(bp|m24|m12|dry|p12|p24)$/ { print $2 "=" $3 }' <<<"$1"
}

stored_param()
{
    awk -v id="$2" '$1 == "param" && $2 == id { print $3 }' <<<"$1"
}

read_state()
{
    e2e_tool read-settings "$E2E_SETTINGS" || e2e_fail "no readable state after the run"
}

e2e_start_xvfb
e2e_start_jack 48000

# First run: a clean preset with every knob at a level of its own.
start_levels=(m24=25 m12=0 dry=100 p12=75 p24=12.5)
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 "${start_levels[@]}" monoInput=1 presetChanged=0 \
    || e2e_fail "cannot write settings"
e2e_start_app
e2e_wait_app_ready

e2e_wait_for_panel "the stored state" --mark empty "${start_levels[@]}" bp=0 monoInput=1
# The window fits the 512 x 512 editor inside its frame: equal borders left,
# right and below, the title bar above.
read -r ox oy < <(awk '$1 == "editor" { print $2, $3 }' <<<"$panel")
e2e_window_geometry
((E2E_WIN_W == 512 + 2 * ox && E2E_WIN_H == oy + 512 + ox)) \
    || e2e_fail "the window is ${E2E_WIN_W} x ${E2E_WIN_H} around an editor at ($ox, $oy)"

# Bypass: a click on its toggle shows its on picture; it is no change of the preset.
e2e_panel_point 74 90
e2e_mouse_click "$PX" "$PY"
e2e_wait_for_panel "bypass on" --mark empty "${start_levels[@]}" bp=1 monoInput=1

# A drag upwards turns "-2" up; the mark shows at one of the next ticks.
e2e_panel_point 176 156
drag_start=$SECONDS
e2e_mouse_drag "$PX" "$PY" "$PX" $((PY - 60))
e2e_wait_for_panel "the mark after the drag" --mark shown
e2e_log "the mark showed within $((SECONDS - drag_start)) s of the drag"
dragged_frame=$(awk '$1 == "knob" && $2 == "m24" { print $4 }' <<<"$panel")
((dragged_frame > 25)) || e2e_fail "the dragged knob shows frame $dragged_frame, not above its stored 25"

# A value typed into the value box of "+2" (below the knob, 60 x 20).
e2e_panel_point 336 223
e2e_mouse_click "$PX" "$PY"
timeout 10 xdotool type --delay 50 "62.5"
timeout 10 xdotool key Return
e2e_wait_for_panel "the typed level" p24=62.5 m12=0 dry=100 p12=75 bp=1 monoInput=1

# Numbers with exponents beyond an int, typed into the value box of "+1", are
# the numbers they are: the lowest level, then the highest (they once came
# out as 100 and 0.1); then the level it had.
e2e_panel_point 384 375
for typed in 99e-4294967295=0 1e4294967295=100 75=75; do
    e2e_mouse_click "$PX" "$PY"
    timeout 10 xdotool type --delay 50 -- "${typed%=*}"
    timeout 10 xdotool key Return
    e2e_wait_for_panel "\"${typed%=*}\" typed under +1" p24=62.5 m12=0 dry=100 "p12=${typed#*=}" bp=1 monoInput=1
done

# Text that does not start with a number, typed into the value box of "DRY",
# leaves the level as it was, and the window goes on answering (its close
# button below). "v50" and "−50" (a typographic minus) once set DRY to 0.
e2e_panel_point 256 467
for text in nan -nan 'NaN(0x1)' v50 −50; do
    e2e_mouse_click "$PX" "$PY"
    timeout 10 xdotool type --delay 50 -- "$text"
    timeout 10 xdotool key Return
    e2e_wait_for_panel "\"$text\" typed under DRY" p24=62.5 m12=0 dry=100 p12=75 bp=1 monoInput=1
done

e2e_close_app_cleanly
state=$(read_state)
printf '%s\n' "$state" >&2
for line in "param bp 1.0" "param p24 62.5" "param m12 0.0" "param dry 100.0" "param p12 75.0" \
            "field presetChanged 1" "field monoInput 1"; do
    grep -qxF -- "$line" <<<"$state" || e2e_fail "after the first run the state lacks: $line"
done
dragged=$(stored_param "$state" m24)
awk -v v="$dragged" 'BEGIN { exit !(v > 25) }' || e2e_fail "the dragged level is $dragged, not above 25"

# Second run, from the state kept at quit: the panel shows it, bypass is
# heard once mono input is off.
mapfile -t stored < <(stored_controls "$state")
e2e_start_app
e2e_wait_app_ready
e2e_wait_for_panel "the state kept at quit" "${stored[@]}" monoInput=1

# Mono input would mix the two channels of the note: its toggle goes off first.
e2e_panel_point 438 90
e2e_mouse_click "$PX" "$PY"
e2e_wait_for_panel "mono input off" "${stored[@]}" monoInput=0

tone="$E2E_DIR/note.wav"
e2e_tool tone "$tone" --rate 48000 --freq 440,330 --seconds 2 --amp 0.25 || e2e_fail "cannot write the note"
rec="$E2E_DIR/bypassed.wav"
e2e_play_through_app "$tone" "$rec" "bypass clicked on"
e2e_expect_output_is_input "$rec" "bypass clicked on" 1e-6 0.05 1.8

# The random button draws all five levels anew; the panel shows the new ones.
e2e_panel_point 256 262
e2e_mouse_click "$PX" "$PY"
e2e_wait_for 20 "the knobs to move after the random draw" knobs_moved "${stored[@]}"
e2e_close_app_cleanly

# All five levels are drawn at once: the screenshot that showed the first
# moved knob shows every level that was kept at quit.
drawn=$(read_state)
mapfile -t drawn_controls < <(stored_controls "$drawn")
e2e_check_shot "${drawn_controls[@]}" monoInput=0 \
    || e2e_fail "the panel after the random draw does not show the levels kept at quit: $panel"
for id in $LEVEL_IDS; do
    before=$(stored_param "$state" "$id") after=$(stored_param "$drawn" "$id")
    [[ $before != "$after" ]] || e2e_fail "the random button left $id at $before"
    e2e_log "random draw: $id $before -> $after"
done
grep -qxF "param bp 1.0" <<<"$drawn" || e2e_fail "the random button changed bypass"
grep -qxF "field monoInput 0" <<<"$drawn" || e2e_fail "the mono toggle's click was not kept"

e2e_log "PASS"

#!/usr/bin/env bash
# Resizing the real application's window with the mouse: the window opens at
# the stored editor size, dragging the editor's resize corner keeps the panel
# square and between 341 and 512 pixels, and the size of the last drag comes
# back after a restart.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly SHOT="$E2E_DIR/panel.png"

# Finds the editor of the given width, drawn at that size, in a new
# screenshot: sets EDITOR_X and EDITOR_Y (on the screen), and checks that the
# window fits it, with equal borders left, right and below and the title bar
# above.
editor_shown_at()
{
    local width=$1 report ox oy
    e2e_screenshot "$SHOT" || return 1
    # Every control at its default: the knobs show their middle frame.
    report=$(e2e_tool check-panel "$SHOT" --width "$width" m24=50 m12=50 dry=50 p12=50 p24=50 bp=0 monoInput=0 2>&1) \
        || { printf '%s\n' "$report" >"$E2E_DIR/panel-check.log"; return 1; }
    read -r ox oy < <(awk '$1 == "editor" { print $2, $3 }' <<<"$report")
    e2e_window_geometry
    ((E2E_WIN_W == width + 2 * ox && E2E_WIN_H == oy + width + ox)) || return 1
    EDITOR_X=$((E2E_WIN_X + ox)) EDITOR_Y=$((E2E_WIN_Y + oy))
}

# The editor's size as the window shows it now: square, from the window's
# width and the borders found at the start.
shown_size()
{
    e2e_window_geometry
    echo $((E2E_WIN_W - 2 * border)) $((E2E_WIN_H - title - border))
}

# Drags the resize corner (the editor's bottom-right 18 x 18 pixels) by DX, DY
# and waits until the window shows a square editor of the expected size.
drag_corner()
{
    local dx=$1 dy=$2 expected=$3 from=$4
    local x=$((EDITOR_X + from - 6)) y=$((EDITOR_Y + from - 6))
    e2e_mouse_drag "$x" "$y" $((x + dx)) $((y + dy))
    e2e_wait_for 20 "a square editor of $expected after dragging the corner by ($dx, $dy)" size_is "$expected"
    e2e_wait_for 20 "the panel drawn at $expected" editor_shown_at "$expected"
    e2e_log "dragged the corner by ($dx, $dy): the editor is $expected x $expected"
}

size_is()
{
    local w h
    read -r w h < <(shown_size)
    ((w == $1 && h == $1))
}

expect_stored_size()
{
    local state
    state=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "no readable state"
    grep -qxF "field editorWidth $1" <<<"$state" && grep -qxF "field editorHeight $1" <<<"$state" \
        || e2e_fail "the state keeps $(grep 'field editor' <<<"$state" | tr '\n' ' '), not $1 x $1"
}

e2e_start_xvfb
e2e_start_jack 48000

e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 editorWidth=450 editorHeight=450 \
    || e2e_fail "cannot write settings"
e2e_start_app
e2e_wait_app_ready
e2e_wait_for 20 "the panel at its stored 450 x 450" editor_shown_at 450
e2e_window_geometry
border=$((EDITOR_X - E2E_WIN_X)) title=$((EDITOR_Y - E2E_WIN_Y))

# Past the limits, then a drag that is mostly sideways: the panel stays square.
drag_corner -200 -150 341 450
drag_corner 300 260 512 341
drag_corner -100 -20 492 512

e2e_close_app_cleanly
expect_stored_size 492

e2e_start_app
e2e_wait_app_ready
e2e_wait_for 20 "the panel at 492 x 492 after the restart" editor_shown_at 492
e2e_close_app_cleanly
expect_stored_size 492

e2e_log "PASS"

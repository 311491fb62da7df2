#!/usr/bin/env bash
# Preset files that are not what they claim, picked in the real
# application's box with the keyboard: a FIFO, a link to /dev/zero and a
# 200 MB file each leave the sound and the state as they were and the box
# back on the current preset, while the window keeps answering and memory
# stays put. A hand-made preset whose root is <MyTone> loads, and what it
# loaded comes back after a restart.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly USER_DIR="$E2E_PRESET_ROOT/User"

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 || e2e_fail "cannot write settings"

# Sorted, they stand last in the box in this order.
mkdir -p "$USER_DIR"
mkfifo "$USER_DIR/A Fifo.VornidePreset"
ln -s /dev/zero "$USER_DIR/B Zero.VornidePreset"
truncate -s 200M "$USER_DIR/C Huge.VornidePreset"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<MyTone>\r\n%s</MyTone>\r\n' \
    "$(for p in "dry 20.0" "m12 30.0" "m24 40.0" "p12 60.0" "p24 70.0"; do
        printf '  <PARAM id="%s" value="%s"/>\r\n' ${p% *} ${p#* }
    done)" >"$USER_DIR/D My Tone.VornidePreset"

e2e_tool render-editor "$E2E_DIR/default.png" presetName=Default presetSubdir=Factory presetChanged=0 \
    || e2e_fail "cannot render the expected editor"
e2e_tool render-editor "$E2E_DIR/my-tone.png" presetName="D My Tone" presetSubdir=User presetChanged=0 \
    || e2e_fail "cannot render the expected editor"

box_shows()
{
    e2e_screenshot "$E2E_SHOT" || return 1
    e2e_tool check-preset-box "$E2E_SHOT" "$1" >"$E2E_DIR/box-check.log" 2>&1
}

e2e_start_app
e2e_wait_app_ready
e2e_wait_for_panel "the default levels" --mark empty m24=50 m12=50 dry=50 p12=50 p24=50
e2e_wait_for 10 "the box to show Default" box_shows "$E2E_DIR/default.png"

# From the end of the menu: D is 1, C 2, B 3, A 4.
for entry in "4 A Fifo" "3 B Zero" "2 C Huge"; do
    rss_before=$(e2e_app_rss)
    e2e_pick_from_end "${entry%% *}"
    seconds=$(e2e_expect_responsive)
    rss_after=$(e2e_app_rss)
    e2e_log "picked ${entry#* }: the menu opened again after ${seconds}s; memory ${rss_before} -> ${rss_after} KiB"
    awk -v s="$seconds" 'BEGIN { exit !(s < 5) }' || e2e_fail "the window took ${seconds}s to answer after ${entry#* }"
    ((rss_after - rss_before < 20480)) || e2e_fail "memory grew by $((rss_after - rss_before)) KiB with ${entry#* }"
    e2e_wait_for 10 "the box back on Default after ${entry#* }" box_shows "$E2E_DIR/default.png"
    e2e_look_at_panel --mark empty m24=50 m12=50 dry=50 p12=50 p24=50 || e2e_fail "the levels changed with ${entry#* }"
done
[[ -p "$USER_DIR/A Fifo.VornidePreset" ]] || e2e_fail "the FIFO is gone"

# The preset with its own root tag loads.
e2e_pick_from_end 1
e2e_wait_for_panel "My Tone's levels" --mark empty m24=40 m12=30 dry=20 p12=60 p24=70
e2e_wait_for 10 "the box to show My Tone" box_shows "$E2E_DIR/my-tone.png"
e2e_close_app_cleanly
state=$(e2e_read_state)
kept=("root VornideIdentifier" "field presetName D My Tone" "field presetSubdir User" "field presetChanged 0"
    "param dry 20.0" "param m12 30.0" "param m24 40.0" "param p12 60.0" "param p24 70.0")
e2e_expect_state "$state" "${kept[@]}"

# The next start restores it: the stored state is of the program's own type.
e2e_start_app
e2e_wait_app_ready
e2e_wait_for_panel "My Tone's levels after the restart" --mark empty m24=40 m12=30 dry=20 p12=60 p24=70
e2e_wait_for 10 "the box to show My Tone after the restart" box_shows "$E2E_DIR/my-tone.png"
e2e_close_app_cleanly
e2e_expect_state "$(e2e_read_state)" "${kept[@]}"

e2e_log "PASS"

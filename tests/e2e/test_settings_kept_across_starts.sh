#!/usr/bin/env bash
# Settings that one start of the real application takes stay taken at the
# next: a file right at the bound on its size, without a window position
# yet, and one holding a value of raw '>' (which JUCE writes as "&gt;"),
# grew beyond the bound at quit and the next start set the whole file aside,
# state and audio setup with it. Now the first start leaves out the value
# that the shell never reads (a copy of the file goes aside), and the second
# start sets nothing aside and keeps the state and the audio setup.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly START_SECONDS=20
readonly MAX_BYTES=$((1024 * 1024))
readonly DAMAGED="$E2E_SETTINGS.damaged"

# Settings as the shell writes them (the state with dry at 25, the input
# muted, JACK's system ports), without a window position, and a value that
# the shell never reads of the given character, so that the file has
# exactly the given bytes.
write_padded()
{
    local bytes=$1 char=$2 state head tail
    state=$(e2e_tool state dry=25) || return 1
    head=$(printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n  <VALUE name="shouldMuteInput" val="1"/>\n  <VALUE name="audioSetup">\n    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>\n  </VALUE>\n  <VALUE name="notes" val="' "$state")
    tail=$'"/>\n</PROPERTIES>\n'
    { printf '%s' "$head"
      head -c $((bytes - ${#head} - ${#tail})) /dev/zero | tr '\0' "$char"
      printf '%s' "$tail"; } >"$E2E_SETTINGS"
    (($(stat -c %s "$E2E_SETTINGS") == bytes))
}

setting_line()
{
    grep "^setting $1 " <<<"$2" || true
}

e2e_start_xvfb
e2e_start_jack 48000

for name in largest-file raw-greater-than; do
    rm -f "$E2E_SETTINGS" "$E2E_SETTINGS".damaged*
    case $name in
        largest-file) write_padded "$MAX_BYTES" x ;;
        raw-greater-than) write_padded $((300 * 1024)) '>' ;;
    esac || e2e_fail "$name: cannot write the settings"
    cp "$E2E_SETTINGS" "$E2E_DIR/original.settings"

    e2e_start_app_within "$START_SECONDS" "$name"
    e2e_close_app_cleanly
    grep -qF "damaged settings were set aside as $DAMAGED" "$E2E_APP_LOG" \
        || e2e_fail "$name: the first start did not leave out the value that outgrows the bound"
    cmp -s "$DAMAGED" "$E2E_DIR/original.settings" || e2e_fail "$name: the copy set aside differs from the file"
    size=$(stat -c %s "$E2E_SETTINGS")
    ((size <= MAX_BYTES)) || e2e_fail "$name: $size bytes written at quit"
    first=$(e2e_read_state)
    e2e_expect_state "$first" "param dry 25.0" "setting shouldMuteInput 1"
    [[ -n $(setting_line windowX "$first") ]] || e2e_fail "$name: no window position written at quit"
    [[ -z $(setting_line notes "$first") ]] || e2e_fail "$name: the value that outgrows the bound was written back"
    setup=$(setting_line audioSetup "$first")
    grep -qF 'deviceType="JACK"' <<<"$setup" || e2e_fail "$name: the audio setup was lost at the first start"
    e2e_log "$name: first start left out the padding, $size bytes written, started in ${E2E_START_MS} ms"

    e2e_start_app_within "$START_SECONDS" "$name"
    e2e_close_app_cleanly
    ! grep -qF "damaged settings" "$E2E_APP_LOG" || e2e_fail "$name: the second start set settings aside: $(cat "$E2E_APP_LOG")"
    copies=$(find "$HOME/.config" -maxdepth 1 -name 'VORNIDE.settings?*' | wc -l)
    ((copies == 1)) || e2e_fail "$name: $copies entries beside the settings after the second start"
    second=$(e2e_read_state)
    e2e_expect_state "$second" "param dry 25.0" "setting shouldMuteInput 1"
    [[ $(setting_line audioSetup "$second") == "$setup" ]] || e2e_fail "$name: the audio setup changed at the second start"
    e2e_log "$name: second start kept the settings, started in ${E2E_START_MS} ms"
done

e2e_log "PASS"

#!/usr/bin/env bash
# A damaged settings file never keeps the real application from starting: it
# starts within seconds with the state it can trust, quits cleanly through its
# close button, and leaves the damaged file beside the new one, unchanged,
# for the musician to recover. A healthy file is left alone.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Far beyond what a start-up takes; JUCE's reader took minutes or crashed.
readonly START_SECONDS=20
readonly DAMAGED="$E2E_SETTINGS.damaged"

# Text of elements nested N deep.
nested()
{
    local n=$1
    printf '<n>%.0s' $(seq "$n")
    printf '</n>%.0s' $(seq "$n")
}

state_xml()
{
    printf '<?xml version="1.0" encoding="UTF-8"?> <VornideIdentifier>%s</VornideIdentifier>' "$1"
}

many_attributes()
{
    local i
    printf '<preset'
    for ((i = 0; i < $1; i++)); do
        printf ' a%d="%d"' "$i" "$i"
    done
    printf '/>'
}

# Writes the settings of one case: a stored state given as raw text or as
# the XML of a state block, or a settings file that is itself damaged.
write_case()
{
    local name=$1
    rm -f "$E2E_SETTINGS" "$E2E_SETTINGS".damaged*
    case $name in
        negative-count)
            e2e_tool write-settings "$E2E_SETTINGS" --jack system --state-text "-1.AAAA" ;;
        count-read-as-minus-one)
            e2e_tool write-settings "$E2E_SETTINGS" --jack system --state-text "4294967295.AAAA" ;;
        state-nested-deep)
            state_xml "$(nested 30000)" >"$E2E_DIR/state.xml"
            e2e_tool write-settings "$E2E_SETTINGS" --jack system --state-xml-file "$E2E_DIR/state.xml" ;;
        state-with-4000-attributes)
            state_xml "$(many_attributes 4000)" >"$E2E_DIR/state.xml"
            e2e_tool write-settings "$E2E_SETTINGS" --jack system --state-xml-file "$E2E_DIR/state.xml" ;;
        file-nested-deep)
            { printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
              nested 100000
              printf '\n</PROPERTIES>\n'; } >"$E2E_SETTINGS" ;;
        file-not-xml)
            printf 'These are not the settings you are looking for.\n' >"$E2E_SETTINGS" ;;
        healthy)
            e2e_tool write-settings "$E2E_SETTINGS" --jack system dry=25 ;;
    esac
}

e2e_start_xvfb
e2e_start_jack 48000

for name in negative-count count-read-as-minus-one state-nested-deep state-with-4000-attributes \
            file-nested-deep file-not-xml healthy; do
    write_case "$name" || e2e_fail "$name: cannot write the settings"
    cp "$E2E_SETTINGS" "$E2E_DIR/original.settings"

    started=$SECONDS
    e2e_start_app
    e2e_wait_app_ready
    took=$((SECONDS - started))
    ((took <= START_SECONDS)) || e2e_fail "$name: took ${took}s to start"
    e2e_close_app_cleanly

    after=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "$name: no readable state after the run"
    if [[ $name == healthy ]]; then
        [[ ! -e $DAMAGED ]] || e2e_fail "$name: a healthy settings file was set aside"
        grep -qxF "param dry 25.0" <<<"$after" || e2e_fail "$name: the stored state was not kept"
        e2e_log "$name: kept, started in ${took}s"
        continue
    fi

    [[ -f $DAMAGED ]] || e2e_fail "$name: no damaged copy beside the settings"
    cmp -s "$DAMAGED" "$E2E_DIR/original.settings" || e2e_fail "$name: the damaged copy differs from the file"
    # A new processor's state, written at quit in place of the damaged one.
    for line in "param dry 50.0" "field presetName Default"; do
        grep -qxF "$line" <<<"$after" || e2e_fail "$name: settings after the run lack: $line"
    done
    # Only the damaged state is dropped: the audio setup of the same file stays.
    if [[ $name != file-* ]]; then
        grep -q "^setting audioSetup .*deviceType=\"JACK\"" <<<"$after" || e2e_fail "$name: the audio setup was lost"
    fi
    e2e_log "$name: set aside as $(basename "$DAMAGED"), started in ${took}s"
done

e2e_log "PASS"

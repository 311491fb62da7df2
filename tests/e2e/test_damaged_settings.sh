#!/usr/bin/env bash
# A damaged settings file never keeps the real application from starting: it
# starts within seconds with the settings it can trust, quits cleanly through
# its close button, and leaves the damaged file beside the new one, unchanged
# and as private as it was (mode 600), for the musician to recover. A healthy
# file is left alone.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Far beyond what a start-up takes; JUCE's reader took minutes, crashed,
# looped for ever or waited on a FIFO for ever.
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

# A settings file as the shell writes it, with a stored state (dry at 25)
# and, from standard input, further values as they stand in the file.
settings_with_values()
{
    local state
    state=$(e2e_tool state dry=25) || return 1
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
    printf '  <VALUE name="filterState" val="%s"/>\n' "$state"
    cat
    printf '</PROPERTIES>\n'
}

# Writes the settings of one case and says what becomes of them:
# set_aside  "copy" (copied, the file stays), "moved" (the file itself is
#            moved aside) or "none";
# state      "kept" (dry at 25) or "default" after the run;
# runner     the command that starts the application, if any;
# locked     1 when the file may not be read, once its bytes are kept.
write_case()
{
    local name=$1
    rm -f "$E2E_SETTINGS" "$E2E_SETTINGS".damaged*
    set_aside=copy state=default runner=() locked=0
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
        # The shell parses the audio setup from its stored text. Nested
        # 150,000 deep (as deep as the bound on the file's size allows) it
        # overflowed the stack; the processing instruction made JUCE's
        # reader loop for ever.
        audio-setup-nested-deep)
            state=kept
            { printf '  <VALUE name="audioSetup" val="'
              awk 'BEGIN { for (i = 0; i < 150000; i++) printf "&lt;n>" }'
              printf '"/>\n'; } | settings_with_values >"$E2E_SETTINGS" ;;
        audio-setup-instruction)
            state=kept
            printf '  <VALUE name="audioSetup" val="%s"/>\n' \
                '&lt;DEVICESETUP deviceType=&quot;JACK&quot;&gt;&lt;?pi x?&gt;text&lt;/DEVICESETUP&gt;' \
                | settings_with_values >"$E2E_SETTINGS" ;;
        # Read as 0 by the shell, which then un-muted the input.
        mute-unknown)
            state=kept
            e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted true dry=25 ;;
        file-nested-deep)
            set_aside=moved
            { printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
              nested 100000
              printf '\n</PROPERTIES>\n'; } >"$E2E_SETTINGS" ;;
        # JUCE reads the stored element by writing it on one line, and its
        # writer crashed on the element after text.
        file-element-after-text)
            set_aside=moved
            { printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
              printf '  <VALUE name="audioSetup"><DEVICESETUP deviceType="JACK">x<a><b/></a></DEVICESETUP></VALUE>\n'
              printf '</PROPERTIES>\n'; } >"$E2E_SETTINGS" ;;
        file-not-xml)
            printf 'These are not the settings you are looking for.\n' >"$E2E_SETTINGS" ;;
        file-fifo)
            set_aside=moved
            mkfifo "$E2E_SETTINGS" ;;
        file-link-to-dev-zero)
            set_aside=moved
            ln -s /dev/zero "$E2E_SETTINGS" ;;
        # JUCE's reader is quadratic in them: most of a minute.
        file-8mb-of-entities)
            set_aside=moved
            { printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="lastStateFile" val="'
              awk 'BEGIN { for (i = 0; i < 1600000; i++) printf "&amp;" }'
              printf '"/>\n</PROPERTIES>\n'; } >"$E2E_SETTINGS" ;;
        # Replaced at quit, nothing kept of it.
        file-unreadable)
            set_aside=moved runner=("${E2E_OBEYING_PERMISSIONS[@]}") locked=1
            e2e_tool write-settings "$E2E_SETTINGS" --jack system dry=25 ;;
        healthy)
            set_aside=none state=kept
            e2e_tool write-settings "$E2E_SETTINGS" --jack system dry=25 ;;
    esac
}

# The entry at the settings path before the run: its bytes, or what it is.
remember_original()
{
    rm -f "$E2E_DIR/original.settings"
    if [[ -f $E2E_SETTINGS ]]; then
        cp "$E2E_SETTINGS" "$E2E_DIR/original.settings"
    fi
}

expect_set_aside()
{
    local name=$1
    case $name in
        file-fifo)
            [[ -p $DAMAGED ]] || e2e_fail "$name: the FIFO was not moved aside" ;;
        file-link-to-dev-zero)
            [[ -L $DAMAGED && $(readlink "$DAMAGED") == /dev/zero ]] || e2e_fail "$name: the link was not moved aside" ;;
        *)
            [[ -f $DAMAGED ]] || e2e_fail "$name: no damaged copy beside the settings"
            if ((locked)); then
                [[ $(stat -c %a "$DAMAGED") == 0 ]] || e2e_fail "$name: the file was not moved aside as it was"
                chmod 600 "$DAMAGED"
            fi
            cmp -s "$DAMAGED" "$E2E_DIR/original.settings" || e2e_fail "$name: the damaged copy differs from the file"
            ((locked)) || [[ $(stat -c %a "$DAMAGED") == 600 ]] \
                || e2e_fail "$name: what was set aside has mode $(stat -c %a "$DAMAGED"), the file had 600" ;;
    esac
}

e2e_start_xvfb
e2e_start_jack 48000

for name in negative-count count-read-as-minus-one state-nested-deep state-with-4000-attributes \
            audio-setup-nested-deep audio-setup-instruction mute-unknown \
            file-nested-deep file-element-after-text file-not-xml file-fifo file-link-to-dev-zero \
            file-8mb-of-entities file-unreadable \
            healthy; do
    write_case "$name" || e2e_fail "$name: cannot write the settings"
    remember_original
    if ((locked)); then
        chmod 000 "$E2E_SETTINGS"
    elif [[ -f $E2E_SETTINGS && ! -L $E2E_SETTINGS ]]; then
        chmod 600 "$E2E_SETTINGS"
    fi

    e2e_start_app_within "$START_SECONDS" "$name" "${runner[@]}"
    e2e_close_app_cleanly

    after=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "$name: no readable state after the run"
    if [[ $set_aside == none ]]; then
        [[ ! -e $DAMAGED ]] || e2e_fail "$name: a healthy settings file was set aside"
    else
        expect_set_aside "$name"
        grep -qF "damaged settings were set aside as $DAMAGED" "$E2E_APP_LOG" \
            || e2e_fail "$name: the application did not say where the damaged settings went"
    fi

    if [[ $state == kept ]]; then
        grep -qxF "param dry 25.0" <<<"$after" || e2e_fail "$name: the stored state was not kept"
    else
        # A new processor's state, written at quit in place of the damaged one.
        for line in "param dry 50.0" "field presetName Default"; do
            grep -qxF "$line" <<<"$after" || e2e_fail "$name: settings after the run lack: $line"
        done
    fi
    # Only the damaged part is dropped: the audio setup of the same file stays.
    if [[ $name != file-* && $name != audio-setup-* ]]; then
        grep -q "^setting audioSetup .*deviceType=\"JACK\"" <<<"$after" || e2e_fail "$name: the audio setup was lost"
    fi
    # The input stays muted unless the file says, as the shell writes it, not to.
    grep -qxF "setting shouldMuteInput 1" <<<"$after" || e2e_fail "$name: the input was un-muted"

    if [[ $set_aside == none ]]; then
        e2e_log "$name: kept, started in ${E2E_START_MS} ms"
    else
        e2e_log "$name: set aside as $(basename "$DAMAGED"), started in ${E2E_START_MS} ms"
    fi
done

e2e_log "PASS"

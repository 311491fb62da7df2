#!/usr/bin/env bash
# Real audio through the running application over JACK, at 48 kHz and at
# 44.1 kHz: a note played into its inputs comes back from its outputs with
# its octaves at the default levels, untouched with bypass on, and at DRY's
# unity gain with the four voices off. Each setting reaches the application
# through its stored state; the input is un-muted through the shell's own
# "shouldMuteInput" setting.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly AMP=0.25
# A different note per channel: swapped or merged channels cannot pass.
readonly LEFT_HZ=440 RIGHT_HZ=330
readonly NOTE_SECONDS=2
# Compared stretch: inside the note's fades, with room for a lag of 8192.
readonly COMPARE_START=0.05 COMPARE_LENGTH=1.8

# Lines of "vornide-testtool levels": the amplitude at one frequency.
amplitude()
{
    awk -v f="$2" '$1 == "amplitude" && $2 == f { print $3 }' <<<"$1"
}

# Holds when "A OP B" is true for the numbers A and B.
holds()
{
    awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN {
        if (op == ">=") exit !(a >= b)
        if (op == "<=") exit !(a <= b)
        exit 1
    }'
}

# Plays the note through the application, started with the given state, into
# $rec: channels 0 and 1 as sent, 2 and 3 as they came back.
play_through_app()
{
    local rate=$1 label=$2
    shift 2
    rm -f "$E2E_SETTINGS"
    e2e_tool write-settings "$E2E_SETTINGS" --jack system --muted 0 "$@" || e2e_fail "$label: cannot write settings"

    e2e_start_app
    e2e_wait_app_ready
    rec="$E2E_DIR/$label-$rate.wav"
    e2e_play_through_app "$tone" "$rec" "$label at $rate Hz"

    e2e_close_app_cleanly
    local after
    after=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "$label: no readable settings after the run"
    grep -qx "setting shouldMuteInput 0" <<<"$after" || e2e_fail "$label: the shell did not keep the input un-muted"
}

expect_output_is_input()
{
    e2e_expect_output_is_input "$rec" "$1" "$2" "$COMPARE_START" "$COMPARE_LENGTH"
}

# At default levels every voice plays: the note, an octave and two octaves
# below and above it, none of which the pure input note holds.
expect_octaves()
{
    local label=$1 channel note
    for channel in 0 1; do
        note=$((channel == 0 ? LEFT_HZ : RIGHT_HZ))
        local freqs
        freqs=$(awk -v f="$note" 'BEGIN { printf "%g,%g,%g,%g,%g", f / 4, f / 2, f, f * 2, f * 4 }')
        local sent got
        sent=$(e2e_tool levels "$rec" --channel "$channel" --start 0.5 --length 1 --freqs "$freqs")
        got=$(e2e_tool levels "$rec" --channel $((channel + 2)) --start 0.5 --length 1 --freqs "$freqs")
        e2e_log "$label, channel $((channel + 1)) out: $(grep amplitude <<<"$got" | cut -d' ' -f2- | tr '\n' ' ')"

        local a
        a=$(amplitude "$got" "$note")
        holds "$a" ">=" "$(awk -v x="$AMP" 'BEGIN { print x / 2 }')" && holds "$a" "<=" "$(awk -v x="$AMP" 'BEGIN { print x * 2 }')" \
            || e2e_fail "$label: the note $note Hz comes back at amplitude $a, sent at $AMP"

        local f
        for f in ${freqs//,/ }; do
            [[ $f == "$note" ]] && continue
            holds "$(amplitude "$sent" "$f")" "<=" "$(awk -v x="$AMP" 'BEGIN { print x / 1000 }')" \
                || e2e_fail "$label: the sent note is not pure at $f Hz"
            a=$(amplitude "$got" "$f")
            holds "$a" ">=" "$(awk -v x="$AMP" 'BEGIN { print x / 10 }')" \
                || e2e_fail "$label: no octave voice at $f Hz on channel $((channel + 1)) (amplitude $a)"
        done
    done
}

# The running application computes what the engine computes offline: the
# render tool's output for the same note, at the same rate and default state,
# once both have forgotten their different starts (the offline run ramps its
# controls up from 0 and fades in; the 5 Hz output high-pass needs longest to
# forget that, about 1e-10 of it is left after 0.75 s).
expect_same_as_render()
{
    local label=$1 rate=$2 channel result
    local rendered="$E2E_DIR/rendered-$rate.wav"
    timeout 120 "$VORNIDE_RENDER" "$tone" "$rendered" || e2e_fail "$label: the render tool failed"
    for channel in 0 1; do
        result=$(e2e_tool compare "$rendered" --ref "$channel" --test $((channel + 2)) --test-file "$rec" \
            --start 0.75 --length 1 --max-lag 8192 --tolerance 1e-6) \
            || { printf '%s\n' "$result" >&2; e2e_fail "$label: output $((channel + 1)) differs from the offline render"; }
        e2e_log "$label, channel $((channel + 1)) against the render: $(tr '\n' ' ' <<<"$result")"
    done
}

: "${VORNIDE_RENDER:?set VORNIDE_RENDER to the built render tool}"
e2e_start_xvfb

for rate in 48000 44100; do
    e2e_start_jack "$rate"
    tone="$E2E_DIR/note-$rate.wav"
    e2e_tool tone "$tone" --rate "$rate" --freq "$LEFT_HZ,$RIGHT_HZ" --seconds "$NOTE_SECONDS" --amp "$AMP" \
        || e2e_fail "cannot write the note"

    # Bypass ignores every level: with DRY at 0 and the voices at full, any
    # leak of the processed signal shows. Floats cross JACK unchanged and the
    # bypass hands the input frame straight back, so nothing may differ.
    play_through_app "$rate" bypass bp=1 dry=0 m24=100 m12=100 p12=100 p24=100
    expect_output_is_input bypass 1e-6

    # Voices off: what comes back is DRY at its default, a gain of 1. The
    # smoothed level settles a few float steps short of its target, which
    # leaves the gain within 1e-5 of 1.
    play_through_app "$rate" dry-only m24=0 m12=0 p12=0 p24=0
    expect_output_is_input dry-only 1e-5

    play_through_app "$rate" defaults
    expect_octaves defaults
    expect_same_as_render defaults "$rate"

    e2e_stop_jack
done

e2e_log "PASS"

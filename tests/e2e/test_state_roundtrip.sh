#!/usr/bin/env bash
# The plugin state survives a run of the real application: a settings file
# whose "filterState" holds non-default parameters and fields is restored at
# start, and the state written back when the user closes the window holds
# every one of those values, in the same tree.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Each case lists lines of "vornide-testtool read-settings" that the stored
# state must hold before and after the run. Together the cases move every
# parameter and field away from its default and to two different values.
# "ramdomBtn" stays 0: a change of it during the restore randomizes the five
# levels by design, so the levels could not come back. Levels are multiples
# of 1/2^k of their range, so the text of the stored float is exact. Sizes
# are square and within 341..512, where the final editor keeps them too.
state_warm()
{
    cat <<'EOF'
param bp 1.0
param dry 25.0
param hpfCombo 1.0
param lpfCombo 2.0
param m12 0.0
param m24 75.0
param p12 100.0
param p24 12.5
param ramdomBtn 0.0
field presetName Warm Sub
field presetSubdir User
field presetChanged 2
field editorWidth 400
field editorHeight 400
field monoInput 1
EOF
}

# Changed levels make the listener mark the preset as changed (1) during the
# restore; the stored marker 0 must win. The name needs XML escaping.
state_clean()
{
    cat <<'EOF'
param bp 0.0
param dry 87.5
param hpfCombo 2.0
param lpfCombo 1.0
param m12 62.5
param m24 6.25
param p12 37.5
param p24 0.0
param ramdomBtn 0.0
field presetName Bass & "Lead" <2>
field presetSubdir Quellmar
field presetChanged 0
field editorWidth 384
field editorHeight 384
field monoInput 0
EOF
}

# The lines that describe the state itself, for comparing two states whole.
state_lines()
{
    grep -E '^(root|order|param|field) ' <<<"$1" || true
}

e2e_start_xvfb
e2e_start_jack 48000

for name in warm clean; do
    expected=$("state_$name")
    assignments=()
    while read -r kind key value; do
        assignments+=("$key=$value")
    done <<<"$expected"

    rm -f "$E2E_SETTINGS"
    e2e_tool write-settings "$E2E_SETTINGS" --jack system "${assignments[@]}" || e2e_fail "$name: cannot write settings"
    # The preset box shows a preset it does not find as "Untitled" and marks
    # it as changed: the named preset is there, so the marker stays as stored.
    preset_name=$(awk '$2 == "presetName" { sub(/^field presetName /, ""); print }' <<<"$expected")
    preset_subdir=$(awk '$2 == "presetSubdir" { print $3 }' <<<"$expected")
    mkdir -p "$HOME/.config/VORNIDE/$preset_subdir"
    : >"$HOME/.config/VORNIDE/$preset_subdir/$preset_name.VornidePreset"
    before=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "$name: cannot read the settings written"
    while IFS= read -r line; do
        grep -qxF -- "$line" <<<"$before" || e2e_fail "$name: the tool did not store: $line"
    done <<<"$expected"

    e2e_start_app
    e2e_wait_app_ready
    e2e_close_app_cleanly

    after=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "$name: no readable state after the run"
    missing=0
    while IFS= read -r line; do
        if ! grep -qxF -- "$line" <<<"$after"; then
            e2e_log "$name: lost: $line"
            missing=1
        fi
    done <<<"$expected"
    if ((missing)) || [[ $(state_lines "$before") != "$(state_lines "$after")" ]]; then
        diff <(state_lines "$before") <(state_lines "$after") >&2 || true
        e2e_fail "$name: the state written at quit differs from the one restored at start"
    fi
    e2e_log "$name: all $(wc -l <<<"$expected") values came back"
done

e2e_log "PASS"

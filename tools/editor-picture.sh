#!/usr/bin/env bash
# Draws the README's picture of the window, docs/editor.png, from the real
# editor: the test tool renders it off screen, as the application shows it,
# with the levels and filters below. Run it again whenever the look changes
# (the end-to-end test test_readme_picture.sh fails until then).
#
#   tools/editor-picture.sh [OUT.png]
#
# Uses $VORNIDE_TESTTOOL, else build/tests/support/tool/vornide-testtool.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs/editor.png}"
tool="${VORNIDE_TESTTOOL:-$root/build/tests/support/tool/vornide-testtool}"

if [[ ! -x "$tool" ]]; then
    echo "editor-picture: no test tool at $tool (build the project first)" >&2
    exit 1
fi

# The tool makes a processor, which may set up preset folders under HOME.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$tool" render-editor "$out" \
    m24=35 m12=70 dry=85 p12=40 p24=15 lpfCombo=1 hpfCombo=1 presetChanged=0

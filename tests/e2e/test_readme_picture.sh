#!/usr/bin/env bash
# The README's picture of the window is what the editor draws today: a fresh
# picture from tools/editor-picture.sh matches docs/editor.png, but for a few
# pixels that another machine's font rendering may shade differently.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

: "${VORNIDE_SOURCE_DIR:?set VORNIDE_SOURCE_DIR to the source folder}"
readonly COMMITTED="$VORNIDE_SOURCE_DIR/docs/editor.png"
readonly FRESH="$E2E_DIR/editor.png"
[[ -f $COMMITTED ]] || e2e_fail "no $COMMITTED"

VORNIDE_TESTTOOL="$VORNIDE_TESTTOOL" timeout 120 "$VORNIDE_SOURCE_DIR/tools/editor-picture.sh" "$FRESH" \
    || e2e_fail "tools/editor-picture.sh failed"

# Pixels off by more than a tenth, out of the 512 x 512 (compare exits 1
# when the pictures differ at all, and prints the count on its error output).
size=$(identify -format '%w x %h' "$COMMITTED")
[[ $size == "512 x 512" ]] || e2e_fail "docs/editor.png is $size, not 512 x 512"
differing=$(compare -metric AE -fuzz 10% "$COMMITTED" "$FRESH" null: 2>&1) || true
[[ $differing =~ ^[0-9]+$ ]] || e2e_fail "compare failed: $differing"
e2e_log "$differing of 262144 pixels differ"
((differing <= 2000)) || e2e_fail "docs/editor.png is out of date ($differing pixels differ): run tools/editor-picture.sh"

e2e_log "PASS"

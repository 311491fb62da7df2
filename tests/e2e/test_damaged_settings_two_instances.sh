#!/usr/bin/env bash
# Two instances of the real application started at once on the same damaged
# settings (mode 600): the first is held just before its copy goes under
# "VORNIDE.settings.damaged", while the second sets its own copy aside under
# that name. Neither copy replaces the other: the first takes the next free
# name, "VORNIDE.settings(2).damaged". Both hold the damaged file byte for
# byte, as private as it was, each instance says where its copy went, and
# nothing temporary is left.
#
# The holding is a library loaded with LD_PRELOAD that holds one rename until
# the test lets it go (tests/support/tool/HoldRename.cpp).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly CONFIG="$HOME/.config"
readonly FIRST_NAME="$E2E_SETTINGS.damaged"
readonly NEXT_NAME="$CONFIG/VORNIDE.settings(2).damaged"

e2e_start_xvfb
e2e_start_jack 48000
e2e_tool write-settings "$E2E_SETTINGS" --jack system --state-text "-1.AAAA" || e2e_fail "cannot write settings"
chmod 600 "$E2E_SETTINGS"
cp "$E2E_SETTINGS" "$E2E_DIR/original.settings"

gate="$E2E_DIR/hold-first"
e2e_start_app_holding_rename "$gate" "$CONFIG/VORNIDE.settings*.damaged"
first_pid=$E2E_APP_PID first_log=$E2E_APP_LOG
e2e_wait_for 45 "the first instance's copy to be held" test -e "$gate.held"
# Its copy waits, complete, under a temporary name that is young: the second
# instance's clean-up leaves it alone.
waiting=$(find "$CONFIG" -maxdepth 1 -type f -name '.vornide-*.tmp')
[[ -n $waiting ]] || e2e_fail "no copy waits under a temporary name"

e2e_start_app
second_pid=$E2E_APP_PID second_log=$E2E_APP_LOG
e2e_wait_for "$E2E_START_TIMEOUT" "the second instance's window" e2e_has_window_of "$second_pid"
grep -qxF "VORNIDE: damaged settings were set aside as $FIRST_NAME" "$second_log" \
    || e2e_fail "the second instance did not set its copy aside as $FIRST_NAME: $(cat "$second_log")"
[[ -f $waiting ]] || e2e_fail "the second instance removed the first one's copy under way"

rm "$gate"
e2e_wait_for "$E2E_START_TIMEOUT" "the first instance's window" e2e_has_window_of "$first_pid"
grep -qxF "VORNIDE: damaged settings were set aside as $NEXT_NAME" "$first_log" \
    || e2e_fail "the first instance did not take the next free name: $(cat "$first_log")"

for copy in "$FIRST_NAME" "$NEXT_NAME"; do
    cmp -s "$copy" "$E2E_DIR/original.settings" || e2e_fail "$(basename "$copy") does not hold the damaged file"
    [[ $(stat -c %a "$copy") == 600 ]] || e2e_fail "$(basename "$copy") has mode $(stat -c %a "$copy"), the file had 600"
done
[[ -z $(find "$CONFIG" -maxdepth 1 -name '.vornide-*') ]] || e2e_fail "temporaries stayed: $(find "$CONFIG" -maxdepth 1 -name '.vornide-*')"
e2e_log "copies set aside: $(cd "$CONFIG" && ls -d VORNIDE.settings*.damaged | tr '\n' ' ')"

e2e_signal_instances_cleanly "$first_pid" "$second_pid"
e2e_log "PASS"

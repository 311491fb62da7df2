#!/usr/bin/env bash
# A start and a quit of the application leave in its HOME only what it keeps
# there, its settings and its preset folders: the desktop helpers that JUCE
# starts with that HOME (gsettings, asked about the theme) keep nothing in
# it, so that one answering late cannot write into a home already removed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_start_xvfb
e2e_start_jack 48000
e2e_start_app
e2e_wait_app_ready
e2e_close_app_cleanly
others=$(cd "$HOME" && find . -mindepth 1 ! -path ./.config ! -path ./.config/VORNIDE.settings \
    ! -path ./.config/VORNIDE ! -path './.config/VORNIDE/*' | sort | tr '\n' ' ')
[[ -z $others ]] || e2e_fail "the application's HOME holds more than its settings and presets: $others"
e2e_log "PASS"

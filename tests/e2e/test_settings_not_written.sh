#!/usr/bin/env bash
# Settings that cannot be written at quit (a read-only folder, a full disk)
# leave the file as it was and the application says so on stderr, and still
# quits cleanly with status 0. Damaged settings that cannot be copied aside
# in full (a nearly full disk) are left as they are, and not written over at
# quit even when room came back meanwhile. A settings path that must not be
# read and cannot be moved aside either is left alone: the application
# starts with the default settings and says that they will not be saved.
E2E_PRIVATE_MOUNTS=1 source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly START_SECONDS=20
readonly CONFIG="$HOME/.config"
readonly NOT_WRITTEN="VORNIDE: the settings could not be written to $E2E_SETTINGS"
readonly NOT_READ="VORNIDE: the settings in $E2E_SETTINGS cannot be read safely and cannot be moved aside"
readonly NOT_SET_ASIDE="VORNIDE: the damaged settings in $E2E_SETTINGS could not be set aside (No space left on device); the file is left as it is, and VORNIDE starts with the default settings, which will not be saved"

# A small disk of the test's own for the settings folder, which it can fill.
e2e_mount_tmpfs "$CONFIG" size=256k,mode=755
e2e_on_cleanup "chmod 755 '$CONFIG' 2>/dev/null"

# Closes the application by its close button: status 0 however the save went.
close_app()
{
    local name=$1
    e2e_close_app
    ((E2E_APP_STATUS == 0)) || e2e_fail "$name: quit with status $E2E_APP_STATUS"
}

# Settings that differ from what the application writes at quit (no window
# position), so that the quit has something to write.
write_settings()
{
    e2e_tool write-settings "$E2E_SETTINGS" --jack system dry=25 || e2e_fail "cannot write the settings"
    cp "$E2E_SETTINGS" "$E2E_DIR/original.settings"
}

expect_settings_unchanged()
{
    local name=$1
    cmp -s "$E2E_SETTINGS" "$E2E_DIR/original.settings" || e2e_fail "$name: the settings file changed"
    # Nothing half-written left beside it.
    local entries
    entries=$(find "$CONFIG" -mindepth 1 -maxdepth 1 ! -name VORNIDE ! -name filler | wc -l)
    ((entries == 1)) || e2e_fail "$name: $entries entries beside the presets: $(ls -A "$CONFIG")"
}

expect_said()
{
    local name=$1 line=$2
    grep -qF "$line" "$E2E_APP_LOG" || e2e_fail "$name: the application did not say: $line"
}

e2e_start_xvfb
e2e_start_jack 48000

# A first run sets up the preset folders, which a full or read-only disk
# would not let it create, and writes the settings as usual.
write_settings
e2e_start_app_within "$START_SECONDS" first-run
close_app first-run
after=$(e2e_tool read-settings "$E2E_SETTINGS") || e2e_fail "first-run: no readable settings after the run"
grep -qxF "param dry 25.0" <<<"$after" || e2e_fail "first-run: the state was not written"
! grep -qF "could not be written" "$E2E_APP_LOG" || e2e_fail "first-run: a save that worked was reported as failed"
e2e_log "first-run: settings written, started in ${E2E_START_MS} ms"

name=read-only-folder
write_settings
chmod 555 "$CONFIG"
e2e_start_app_within "$START_SECONDS" "$name" "${E2E_OBEYING_PERMISSIONS[@]}"
close_app "$name"
chmod 755 "$CONFIG"
expect_said "$name" "$NOT_WRITTEN"
expect_settings_unchanged "$name"
e2e_log "$name: reported, file unchanged, started in ${E2E_START_MS} ms"

name=full-disk
write_settings
# Fills the disk to its last block: dd ends when the disk is full.
dd if=/dev/zero of="$CONFIG/filler" bs=1k 2>/dev/null || true
if printf 'x' >>"$CONFIG/filler" 2>/dev/null; then
    e2e_fail "$name: the disk is not full"
fi
e2e_start_app_within "$START_SECONDS" "$name"
close_app "$name"
rm -f "$CONFIG/filler"
expect_said "$name" "$NOT_WRITTEN"
expect_settings_unchanged "$name"
e2e_log "$name: reported, file unchanged, started in ${E2E_START_MS} ms"

# A damaged state of 147 kB with about 60 kB left on the disk: the copy
# aside cannot be completed. Room comes back before the quit, which must
# still not write over the only copy.
name=copy-aside-fails
{ printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="filterState" val="-1.'
  head -c 147000 /dev/zero | tr '\0' A
  printf '"/>\n  <VALUE name="shouldMuteInput" val="1"/>\n</PROPERTIES>\n'; } >"$E2E_SETTINGS" \
    || e2e_fail "$name: cannot write the settings"
cp "$E2E_SETTINGS" "$E2E_DIR/original.settings"
free=$(df --output=avail -B1 "$CONFIG" | tail -n 1)
if ((free > 60 * 1024)); then
    head -c $((free - 60 * 1024)) /dev/zero >"$CONFIG/filler"
fi
free=$(df --output=avail -B1 "$CONFIG" | tail -n 1)
((free < 147000)) || e2e_fail "$name: $free bytes free, room for the copy"
e2e_start_app_within "$START_SECONDS" "$name"
expect_said "$name" "$NOT_SET_ASIDE"
rm -f "$CONFIG/filler"
close_app "$name"
expect_said "$name" "$NOT_WRITTEN"
expect_settings_unchanged "$name"
! grep -qF "set aside as" "$E2E_APP_LOG" || e2e_fail "$name: a copy was reported as set aside"
e2e_log "$name: reported with $free bytes free, file unchanged, started in ${E2E_START_MS} ms"

# A FIFO in a read-only folder: opening it would block the start, and it
# cannot be moved out of the way.
name=fifo-in-read-only-folder
rm -f "$E2E_SETTINGS"
mkfifo "$E2E_SETTINGS"
chmod 555 "$CONFIG"
e2e_start_app_within "$START_SECONDS" "$name" "${E2E_OBEYING_PERMISSIONS[@]}"
expect_said "$name" "$NOT_READ"
close_app "$name"
chmod 755 "$CONFIG"
expect_said "$name" "$NOT_WRITTEN"
[[ -p $E2E_SETTINGS ]] || e2e_fail "$name: the FIFO did not stay"
[[ -z $(find "$CONFIG" -mindepth 1 -maxdepth 1 -name 'VORNIDE.settings?*') ]] || e2e_fail "$name: something was set beside it"
e2e_log "$name: left alone, started in ${E2E_START_MS} ms"

e2e_log "PASS"

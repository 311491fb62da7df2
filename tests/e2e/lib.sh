# Shared by the end-to-end tests (sourced, not run): a private X display and
# JACK server, a temporary HOME, the application under test, and the cleanup
# of every process started here, on every way out of the test.
#
# Needs VORNIDE_APP (the application) and VORNIDE_TESTTOOL (vornide-testtool).
# VORNIDE_E2E_KEEP=1 keeps the test folder with its logs and recordings.

set -euo pipefail

: "${VORNIDE_APP:?set VORNIDE_APP to the built application}"
: "${VORNIDE_TESTTOOL:?set VORNIDE_TESTTOOL to the built vornide-testtool}"

# The status of a skipped test (SKIP_RETURN_CODE in tests/CMakeLists.txt).
readonly E2E_SKIP_STATUS=77
E2E_SKIP_REASON=

# Ends the test as skipped, saying why on stderr: it cannot run here.
e2e_skip()
{
    E2E_SKIP_REASON=$*
    printf 'SKIPPED: %s\n' "$E2E_SKIP_REASON" >&2
    exit "$E2E_SKIP_STATUS"
}

# Runs a command in a mount namespace of its own, made one of three ways:
#   user:      a user namespace too, as root there, whoever runs it;
#   private:   as root, the mounts made there never propagate out;
#   unchanged: as root in a chroot, whose root is no mount point and whose
#              mounts' propagation therefore cannot be changed. A mount
#              there under a mount shared with the machine shows there too;
#              e2e_mount_tmpfs checks each one.
# Usage: _e2e_unshare WAY COMMAND ARGS...
_e2e_unshare()
{
    local way=$1
    shift
    case $way in
        user) unshare --map-root-user --mount --propagation private "$@" ;;
        private) unshare --mount --propagation private "$@" ;;
        unchanged) unshare --mount --propagation unchanged "$@" ;;
    esac
}

# A test that mounts file systems of its own sets E2E_PRIVATE_MOUNTS=1 before
# it sources this file and mounts through e2e_mount_tmpfs. It then runs in a
# mount namespace of its own, made the first way above that the machine
# allows (the kernel refuses a user namespace in a chroot, and a mount
# namespace to any but root), or is skipped. Its mounts go with the
# namespace. This shell stays outside and waits, so that the test can see
# through its eyes what the machine's mount table holds.
if [[ ${E2E_PRIVATE_MOUNTS:-0} == 1 && -z ${E2E_MOUNT_WAY:-} ]]; then
    _e2e_refusals=
    for E2E_MOUNT_WAY in user private unchanged; do
        if _e2e_refusal=$(_e2e_unshare "$E2E_MOUNT_WAY" true 2>&1); then
            export E2E_MOUNT_WAY E2E_OUTSIDE_PID=$$
            _e2e_status=0
            _e2e_unshare "$E2E_MOUNT_WAY" bash "$0" "$@" || _e2e_status=$?
            exit "$_e2e_status"
        fi
        _e2e_refusals+="; $E2E_MOUNT_WAY: ${_e2e_refusal//$'\n'/ }"
    done
    e2e_skip "no mount namespace of its own can be made here, so no file system of its own" \
        "(${_e2e_refusals#; })"
fi

# The application's name: its window title and its JACK client name.
readonly E2E_APP_NAME=VORNIDE

# Whether this process may override file permissions (CAP_DAC_OVERRIDE, bit
# 1 of the effective set): root may, and so may root inside a namespace of
# its own, over the files of the user who made it.
_e2e_overrides_permissions()
{
    local caps
    caps=$(sed -n 's/^CapEff:[[:space:]]*//p' /proc/self/status)
    (((16#${caps:-0} & 2) != 0))
}

# The command that runs the application without the power to override file
# permissions, so that the permissions a test sets hold for it: nothing for a
# normal user, who obeys them anyway.
if _e2e_overrides_permissions; then
    readonly E2E_OBEYING_PERMISSIONS=(setpriv --bounding-set -dac_override,-dac_read_search)
else
    readonly E2E_OBEYING_PERMISSIONS=()
fi
# Bounds on every wait, generous for a loaded two-core machine.
readonly E2E_START_TIMEOUT=45
readonly E2E_QUIT_TIMEOUT=30

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vornide-e2e.XXXXXX")
export HOME="$E2E_DIR/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
# The shell keeps its settings in "~/.config" whatever XDG_CONFIG_HOME says.
readonly E2E_SETTINGS="$HOME/.config/$E2E_APP_NAME.settings"

# The desktop helpers that JUCE starts with the test's HOME (gsettings, and
# dconf where installed) write nothing there, so that one answering late
# cannot write into a test folder already removed.
export GSETTINGS_BACKEND=memory DCONF_PROFILE=/dev/null

# Text typed into the application (a typographic minus, say) is UTF-8
# whatever locale runs the tests: xdotool reads its arguments by the
# locale, and under "C" refuses every character beyond ASCII.
export LC_ALL=C.UTF-8

# Clients must never start a server of their own.
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1
unset JACK_DEFAULT_SERVER DISPLAY

e2e_pids=()
declare -A e2e_labels=()
# Commands that the cleanup runs once every process is stopped, last added
# first (an unmount, say), before the test folder goes.
e2e_cleanups=()
E2E_APP_PID=
E2E_JACK_PID=
E2E_WINDOW=

e2e_log()
{
    printf '[%s] %s\n' "$(date +%T)" "$*" >&2
}

e2e_fail()
{
    e2e_log "FAIL: $*"
    exit 1
}

# Runs the test tool, bounded in time like everything else here.
e2e_tool()
{
    timeout 120 "$VORNIDE_TESTTOOL" "$@"
}

# True while the process runs; an exited child that was not yet waited for
# still answers kill -0, so its state in /proc decides.
e2e_alive()
{
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
    [[ -n $state && $state != Z ]]
}

# Usage: e2e_on_cleanup COMMAND (one string, run by eval)
e2e_on_cleanup()
{
    e2e_cleanups+=("$1")
}

e2e_track()
{
    e2e_pids+=("$1")
    e2e_labels[$1]=$2
}

e2e_untrack()
{
    local kept=() pid
    for pid in "${e2e_pids[@]}"; do
        [[ $pid == "$1" ]] || kept+=("$pid")
    done
    e2e_pids=("${kept[@]}")
}

# Stops a process group that this test started (see e2e_spawn): TERM, then
# KILL after a grace time, and KILL again for anything the leader left behind,
# sent before the leader is reaped so that its group id cannot be reused.
e2e_stop()
{
    local pid=$1 i
    if e2e_alive "$pid"; then
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
        # jackd may first wait out its client timeout for a client that died.
        for ((i = 0; i < 100; i++)); do
            e2e_alive "$pid" || break
            sleep 0.1
        done
        if e2e_alive "$pid"; then
            e2e_log "${e2e_labels[$pid]:-process} $pid ignored TERM; killing it"
        fi
    fi
    kill -KILL -- "-$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    e2e_untrack "$pid"
}

# Starts a command in the background in a process group of its own, so that
# stopping it also ends whatever it started. Sets E2E_SPAWNED to its pid.
# Usage: e2e_spawn LABEL LOGFILE COMMAND ARGS...
e2e_spawn()
{
    local label=$1 log=$2
    shift 2
    # A background job of a script is no group leader, so setsid needs no fork
    # and the pid stays that of the command.
    setsid "$@" >"$log" 2>&1 &
    E2E_SPAWNED=$!
    e2e_track "$E2E_SPAWNED" "$label"
}

e2e_dump_logs()
{
    local f
    for f in "$E2E_DIR"/*.log; do
        [[ -s $f ]] || continue
        echo "----- $(basename "$f") (last lines) -----" >&2
        tail -n 30 "$f" >&2
    done
}

e2e_cleanup()
{
    local status=$?
    set +e
    # Only e2e_skip skips: its status on any other way out (a command that
    # failed under set -e) is a failure.
    if ((status == E2E_SKIP_STATUS)) && [[ -z $E2E_SKIP_REASON ]]; then
        e2e_log "FAIL: ended with status $status without being skipped"
        status=1
    fi
    local failed=0
    ((status == 0 || status == E2E_SKIP_STATUS)) || failed=1
    # Interrupted, CTest quits at once: a log line to its closed pipe must
    # not end the cleanup half-way, leaving the processes started here.
    trap '' PIPE
    local i
    # A failure with the application still running: where it stands tells
    # more than any log (it writes none).
    if ((failed)) && [[ -n $E2E_APP_PID ]] && e2e_alive "$E2E_APP_PID" && command -v gdb >/dev/null; then
        e2e_log "threads of $E2E_APP_NAME $E2E_APP_PID:"
        timeout 60 gdb -q -batch -p "$E2E_APP_PID" -ex "thread apply all bt 30" 2>&1 \
            | grep -E '^(Thread|#)' >&2 || true
    fi
    for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
        e2e_stop "${e2e_pids[i]}"
    done
    for ((i = ${#e2e_cleanups[@]} - 1; i >= 0; i--)); do
        eval "${e2e_cleanups[i]}"
    done
    if ((failed)); then
        e2e_dump_logs
    fi
    if [[ ${VORNIDE_E2E_KEEP:-0} == 1 ]]; then
        e2e_log "kept $E2E_DIR"
    else
        rm -rf "$E2E_DIR"
    fi
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 141' PIPE

# Mounts a tmpfs with the given options on a folder of the test, until the
# cleanup (E2E_PRIVATE_MOUNTS=1). Skips the test when none can be mounted
# here, or when the mount showed in the machine's mount table too: that is
# undone at once.
# Usage: e2e_mount_tmpfs FOLDER OPTIONS
e2e_mount_tmpfs()
{
    local folder error seen device
    [[ -n ${E2E_MOUNT_WAY:-} ]] || e2e_fail "e2e_mount_tmpfs needs E2E_PRIVATE_MOUNTS=1"
    folder=$(realpath -- "$1")
    error=$(mount -t tmpfs -o "$2" tmpfs "$folder" 2>&1) \
        || e2e_skip "no file system of its own can be mounted here (namespace made the $E2E_MOUNT_WAY way): $error"
    if [[ $E2E_MOUNT_WAY == unchanged ]]; then
        seen=$(_e2e_mount_seen "$folder")
        if [[ $seen != here ]]; then
            device=$(stat -c %d -- "$folder")
            umount "$folder" || e2e_fail "cannot undo the mount on $folder, which may show in the machine's mount table"
            [[ $(stat -c %d -- "/proc/$E2E_OUTSIDE_PID/root$folder" 2>/dev/null) != "$device" ]] \
                || e2e_fail "the tmpfs mounted on $folder stays in the machine's mount table: unmount it there"
            [[ $seen == outside ]] || e2e_skip "cannot tell whether a mount on $folder shows in the machine's" \
                "mount table (the shell outside, $E2E_OUTSIDE_PID, sees another folder there); undone at once"
            e2e_skip "a mount on $folder shows in the machine's mount table too: it lies under a mount shared" \
                "with it, whose propagation this namespace cannot change (a chroot whose root is no mount" \
                "point); undone at once"
        fi
    fi
    e2e_on_cleanup "umount '$folder' || e2e_log 'cannot unmount $folder'"
    e2e_log "a tmpfs ($2) on $folder, in a mount namespace made the $E2E_MOUNT_WAY way"
}

# Where the tmpfs mounted on a folder shows: "here", only in this namespace;
# "outside", in the machine's mount table too; "unknown" when the shell
# outside cannot tell, seeing another parent folder. /proc/PID/root goes on
# in that process's own mount namespace and from its root, this one's.
_e2e_mount_seen()
{
    local folder=$1 outside="/proc/$E2E_OUTSIDE_PID/root" parent here there
    parent=$(dirname -- "$folder")
    if here=$(stat -c %d:%i -- "$parent") && there=$(stat -c %d:%i -- "$outside$parent" 2>/dev/null) \
        && [[ $there == "$here" ]] \
        && here=$(stat -c %d -- "$folder") && there=$(stat -c %d -- "$outside$folder" 2>/dev/null); then
        [[ $there == "$here" ]] && echo outside || echo here
    else
        echo unknown
    fi
}

# Waits until the command succeeds, for at most the given seconds, trying
# twice a second (each look at the JACK graph costs a client connection).
e2e_wait_for()
{
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            e2e_fail "timed out after ${seconds}s waiting for $what"
        fi
        sleep 0.5
    done
}

e2e_start_xvfb()
{
    local numberFile="$E2E_DIR/display"
    : >"$numberFile"
    # Xvfb picks a free display itself and writes its number when it is ready.
    exec 3>"$numberFile"
    e2e_spawn Xvfb "$E2E_DIR/xvfb.log" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset
    exec 3>&-
    e2e_wait_for 30 "Xvfb to start" _e2e_display_ready "$E2E_SPAWNED" "$numberFile"
    export DISPLAY=":$(head -n 1 "$numberFile")"
    e2e_log "Xvfb on display $DISPLAY"
}

_e2e_display_ready()
{
    e2e_alive "$1" || e2e_fail "Xvfb exited"
    [[ -n $(head -n 1 "$2") ]]
}

# Starts a private JACK server on the dummy driver at the given rate.
e2e_start_jack()
{
    local rate=$1 period=${2:-1024}
    export JACK_DEFAULT_SERVER="vornide-e2e-$$-$RANDOM"
    # Synchronous mode: a cycle waits for every client, so nothing is dropped
    # when the machine is slow; the dummy driver only runs late then.
    e2e_spawn jackd "$E2E_DIR/jackd-$rate.log" \
        jackd -n "$JACK_DEFAULT_SERVER" -S -t 2000 -d dummy -r "$rate" -p "$period" -C 2 -P 2
    E2E_JACK_PID=$E2E_SPAWNED
    e2e_wait_for 30 "the JACK server" e2e_jack_has_port system:playback_1
    e2e_log "jackd $JACK_DEFAULT_SERVER at $rate Hz, period $period"
}

e2e_stop_jack()
{
    [[ -n $E2E_JACK_PID ]] && e2e_stop "$E2E_JACK_PID"
    E2E_JACK_PID=
    unset JACK_DEFAULT_SERVER
}

# Fails the test when the server died; call it outside command substitutions.
e2e_check_jack()
{
    [[ -n $E2E_JACK_PID ]] && e2e_alive "$E2E_JACK_PID" || e2e_fail "the JACK server is gone"
}

e2e_jack_ports()
{
    timeout 10 jack_lsp 2>/dev/null
}

e2e_jack_has_port()
{
    e2e_check_jack
    local ports
    ports=$(e2e_jack_ports) || return 1
    local p
    for p in "$@"; do
        grep -qx -- "$p" <<<"$ports" || return 1
    done
}

e2e_app_runs=0

# Starts the application, through the command given (such as
# E2E_OBEYING_PERMISSIONS) when there is one. E2E_APP_LOG is where its
# output goes.
e2e_start_app()
{
    e2e_app_runs=$((e2e_app_runs + 1))
    E2E_APP_LOG="$E2E_DIR/app-$e2e_app_runs.log"
    e2e_spawn "$E2E_APP_NAME" "$E2E_APP_LOG" "$@" "$VORNIDE_APP"
    E2E_APP_PID=$E2E_SPAWNED
    e2e_log "started $E2E_APP_NAME, pid $E2E_APP_PID"
}

# JUCE uses its own save dialog when "which" finds neither zenity nor
# kdialog: the application gets a PATH that holds "which" alone, so a test
# drives the same dialog whatever the machine has installed.
e2e_use_juce_dialogs()
{
    local bin="$E2E_DIR/bin"
    mkdir -p "$bin"
    ln -sf "$(command -v which)" "$bin/which"
    printf '#!/bin/sh\nPATH=%s exec %q "$@"\n' "$bin" "$VORNIDE_APP" >"$E2E_DIR/vornide-app"
    chmod +x "$E2E_DIR/vornide-app"
    VORNIDE_APP="$E2E_DIR/vornide-app"
}

_e2e_app_ports_ready()
{
    e2e_alive "$E2E_APP_PID" || e2e_fail "$E2E_APP_NAME exited during start-up"
    e2e_jack_has_port "$E2E_APP_NAME:in_1" "$E2E_APP_NAME:in_2" "$E2E_APP_NAME:out_1" "$E2E_APP_NAME:out_2"
}

# Starts the application (through the command given, if any) and waits
# until it is ready; fails when that takes longer than the given seconds.
# Sets E2E_START_MS to how long it took.
# Usage: e2e_start_app_within SECONDS LABEL [COMMAND ARGS...]
e2e_start_app_within()
{
    local seconds=$1 label=$2 started
    shift 2
    started=${EPOCHREALTIME//[.,]/}
    e2e_start_app "$@"
    e2e_wait_app_ready
    E2E_START_MS=$(((${EPOCHREALTIME//[.,]/} - started) / 1000))
    ((E2E_START_MS <= seconds * 1000)) || e2e_fail "$label: took $E2E_START_MS ms to start"
}

_e2e_window_ready()
{
    e2e_alive "$E2E_APP_PID" || e2e_fail "$E2E_APP_NAME exited during start-up"
    E2E_WINDOW=$(xdotool search --onlyvisible --name "^$E2E_APP_NAME\$" 2>/dev/null | head -n 1) || true
    [[ -n $E2E_WINDOW ]]
}

# Waits for the application's JACK ports and its visible main window.
e2e_wait_app_ready()
{
    e2e_wait_for "$E2E_START_TIMEOUT" "$E2E_APP_NAME's JACK ports" _e2e_app_ports_ready
    e2e_wait_for "$E2E_START_TIMEOUT" "$E2E_APP_NAME's window" _e2e_window_ready
    e2e_log "$E2E_APP_NAME is up: JACK ports and window $E2E_WINDOW"
}

# Presses the close button that JUCE draws at the right end of the window's
# own title bar (26 pixels high, button 31 wide, inside a 1 or 4 pixel border),
# as a user would, and waits for the application to end. Sets E2E_APP_STATUS.
e2e_close_app()
{
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
    local x=$((X + WIDTH - 16)) y=$((Y + 14)) attempt
    # Let the freshly mapped window settle before the first click.
    sleep 0.5
    for attempt in 1 2 3; do
        e2e_log "pressing the close button at ($x, $y)"
        # No --sync: it can hang for seconds when the pointer is already there
        # (a window of an earlier run stood at the same place).
        timeout 10 xdotool mousemove "$x" "$y"
        sleep 0.3
        timeout 10 xdotool click 1
        local deadline=$((SECONDS + (attempt == 3 ? E2E_QUIT_TIMEOUT : 5)))
        while e2e_alive "$E2E_APP_PID" && ((SECONDS < deadline)); do
            sleep 0.1
        done
        e2e_alive "$E2E_APP_PID" || break
        e2e_log "$E2E_APP_NAME still runs after click $attempt on ($x, $y)"
    done
    if e2e_alive "$E2E_APP_PID"; then
        e2e_fail "$E2E_APP_NAME did not quit within ${E2E_QUIT_TIMEOUT}s of pressing its close button"
    fi
    _e2e_reap_app
}

# Sends the application a signal (TERM, HUP, INT) and waits for it to end.
# Sets E2E_APP_STATUS.
e2e_signal_app()
{
    local signal=$1
    e2e_log "sending SIG$signal to $E2E_APP_NAME"
    kill "-$signal" "$E2E_APP_PID"
    local deadline=$((SECONDS + E2E_QUIT_TIMEOUT))
    while e2e_alive "$E2E_APP_PID" && ((SECONDS < deadline)); do
        sleep 0.1
    done
    if e2e_alive "$E2E_APP_PID"; then
        e2e_fail "$E2E_APP_NAME did not quit within ${E2E_QUIT_TIMEOUT}s of SIG$signal"
    fi
    _e2e_reap_app
}

# Collects the status of the application, which has ended.
_e2e_reap_app()
{
    E2E_APP_STATUS=0
    kill -KILL -- "-$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" || E2E_APP_STATUS=$?
    e2e_untrack "$E2E_APP_PID"
    E2E_APP_PID=
    e2e_log "$E2E_APP_NAME quit with status $E2E_APP_STATUS"
}

# Closes the application through its close button and insists on a clean end:
# status 0 and its JACK client gone from the server.
e2e_close_app_cleanly()
{
    e2e_close_app
    _e2e_expect_clean_end
}

# Ends the application by a signal and insists on the same clean end.
e2e_signal_app_cleanly()
{
    e2e_signal_app "$1"
    _e2e_expect_clean_end
}

_e2e_expect_clean_end()
{
    ((E2E_APP_STATUS == 0)) || e2e_fail "$E2E_APP_NAME quit with status $E2E_APP_STATUS"
    e2e_check_jack
    local ports
    ports=$(e2e_jack_ports) || e2e_fail "cannot list the JACK ports"
    if grep -q "^$E2E_APP_NAME:" <<<"$ports"; then
        e2e_fail "$E2E_APP_NAME's JACK ports outlived it"
    fi
    [[ -f $E2E_SETTINGS ]] || e2e_fail "$E2E_APP_NAME wrote no settings file at quit"
}

# The application window's place and size on the screen: E2E_WIN_X,
# E2E_WIN_Y, E2E_WIN_W, E2E_WIN_H.
e2e_window_geometry()
{
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$E2E_WINDOW")"
    E2E_WIN_X=$X E2E_WIN_Y=$Y E2E_WIN_W=$WIDTH E2E_WIN_H=$HEIGHT
}

# Writes a picture of the application window, as the screen shows it.
e2e_screenshot()
{
    timeout 30 import -window "$E2E_WINDOW" "$1"
}

e2e_mouse_click()
{
    timeout 10 xdotool mousemove "$1" "$2"
    timeout 10 xdotool click 1
}

# Presses the button at (X1, Y1), moves to (X2, Y2) in small steps as a hand
# would, and lets go there. The pauses only pace the motion events.
e2e_mouse_drag()
{
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-12} i
    timeout 10 xdotool mousemove "$x1" "$y1"
    sleep 0.1
    timeout 10 xdotool mousedown 1
    for ((i = 1; i <= steps; i++)); do
        sleep 0.03
        timeout 10 xdotool mousemove $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
    done
    sleep 0.1
    timeout 10 xdotool mouseup 1
}

# Plays a WAV file into the running application's JACK inputs and records
# into REC: channels 0 and 1 as sent, 2 and 3 as they came back.
# Usage: e2e_play_through_app TONE REC LABEL
e2e_play_through_app()
{
    local tone=$1 rec=$2 label=$3
    # The dummy driver's capture ports carry silence; unhook them all the
    # same, so that only the note reaches the application.
    timeout 10 jack_disconnect system:capture_1 "$E2E_APP_NAME:in_1" || true
    timeout 10 jack_disconnect system:capture_2 "$E2E_APP_NAME:in_2" || true
    e2e_tool play-record --play "$tone" --record "$rec" --tail 0.5 --timeout 60 \
        --to "$E2E_APP_NAME:in_1,$E2E_APP_NAME:in_2" --from "$E2E_APP_NAME:out_1,$E2E_APP_NAME:out_2" \
        >"$E2E_DIR/play-record.log" 2>&1 || { cat "$E2E_DIR/play-record.log" >&2; e2e_fail "$label: play/record failed"; }
    e2e_log "$label: $(tr '\n' ' ' <"$E2E_DIR/play-record.log")"
}

# The output equals the input, sample for sample, once aligned. The lag is
# whatever the JACK graph adds and must be the same on both channels.
# Usage: e2e_expect_output_is_input REC LABEL TOLERANCE START LENGTH (seconds)
e2e_expect_output_is_input()
{
    local rec=$1 label=$2 tolerance=$3 start=$4 length=$5 channel lags=()
    for channel in 0 1; do
        local result
        result=$(e2e_tool compare "$rec" --ref "$channel" --test $((channel + 2)) --start "$start" \
            --length "$length" --max-lag 8192 --tolerance "$tolerance") \
            || { printf '%s\n' "$result" >&2; e2e_fail "$label: output $((channel + 1)) is not its input (tolerance $tolerance)"; }
        e2e_log "$label, channel $((channel + 1)): $(tr '\n' ' ' <<<"$result")"
        lags+=("$(awk '$1 == "lag" { print $2 }' <<<"$result")")
    done
    [[ ${lags[0]} == "${lags[1]}" ]] || e2e_fail "$label: the channels come back with different lags (${lags[*]})"
}

# The screenshot that the panel checks below look at.
readonly E2E_SHOT="$E2E_DIR/panel.png"

# Checks the panel in the last screenshot; the tool's report goes to $panel
# and to a log that a failing test prints.
e2e_check_shot()
{
    panel=$(e2e_tool check-panel "$E2E_SHOT" "$@" 2>&1) && local status=0 || local status=$?
    printf '%s\n' "$panel" >"$E2E_DIR/panel-check.log"
    return "$status"
}

e2e_look_at_panel()
{
    e2e_screenshot "$E2E_SHOT" || return 1
    e2e_check_shot "$@"
}

# Usage: e2e_wait_for_panel WHAT [check-panel expectations...]
e2e_wait_for_panel()
{
    local what=$1
    shift
    e2e_wait_for 20 "the panel to show $what" e2e_look_at_panel "$@"
    e2e_log "panel shows $what: $(grep -v '^editor' <<<"$panel" | tr '\n' ';')"
}

# The screen position of a point of the 512 x 512 editor, from where the last
# check found the editor inside the window: sets PX and PY.
e2e_panel_point()
{
    local ox oy
    read -r ox oy < <(awk '$1 == "editor" { print $2, $3 }' <<<"$panel")
    e2e_window_geometry
    PX=$((E2E_WIN_X + ox + $1)) PY=$((E2E_WIN_Y + oy + $2))
}

# The preset folders of the temporary HOME.
readonly E2E_PRESET_ROOT="$HOME/.config/VORNIDE"
readonly E2E_SAVE_DIALOG="Enter file name to save"

# True when at least N popup menu windows (JUCE names them "menu") are open.
e2e_menus_open()
{
    [[ $(timeout 10 xwininfo -root -children | grep -c '"menu"') -ge $1 ]]
}

e2e_no_menu_open()
{
    ! timeout 10 xwininfo -root -children | grep -q '"menu"'
}

# Position and size of the Nth open popup menu window, the first opened
# first: sets MX, MY, MW, MH.
e2e_menu_geometry()
{
    local line
    line=$(timeout 10 xwininfo -root -children | grep '"menu"' | tac | sed -n "${1}p") || return 1
    [[ -n $line ]] || return 1
    read -r MW MH MX MY < <(sed -E 's/.* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4/' <<<"$line")
}

# True when a visible window has exactly this title; sets E2E_FOUND to it.
e2e_window_named()
{
    E2E_FOUND=$(timeout 10 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [[ -n $E2E_FOUND ]]
}

# Opens the preset box's menu with a click on the box (the last panel check
# must have found the editor) and waits for it.
e2e_open_preset_menu()
{
    e2e_panel_point 278 32
    e2e_mouse_click "$PX" "$PY"
    e2e_wait_for 10 "the preset menu" e2e_menus_open 1
}

# Picks the Nth entry from the end of the box's menu with the keyboard, as
# a musician may: the user presets stand last, the last one first. Up from
# no highlighted entry goes to the last one.
e2e_pick_from_end()
{
    local i
    e2e_open_preset_menu
    for ((i = 0; i < $1; i++)); do
        timeout 10 xdotool key Up
    done
    timeout 10 xdotool key Return
    e2e_wait_for 10 "the preset menu to close" e2e_no_menu_open
}

# The application answers: its preset menu opens on a click and closes on
# Escape, each within seconds. Prints the seconds the menu took to open.
e2e_expect_responsive()
{
    local started=$EPOCHREALTIME
    e2e_open_preset_menu
    awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f\n", b - a }'
    timeout 10 xdotool key Escape
    e2e_wait_for 10 "the preset menu to close" e2e_no_menu_open
}

# The resident memory of the application, in KiB.
e2e_app_rss()
{
    awk '$1 == "VmRSS:" { print $2 }' "/proc/$E2E_APP_PID/status"
}

# The state kept in the settings file at quit, one line per item (see
# vornide-testtool read-settings).
e2e_read_state()
{
    e2e_tool read-settings "$E2E_SETTINGS" || e2e_fail "no readable state after the run"
}

# Usage: e2e_expect_state STATE LINE...: each line is in the state.
e2e_expect_state()
{
    local state=$1 line
    shift
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$state" || { printf '%s\n' "$state" >&2; e2e_fail "the state kept at quit lacks: $line"; }
    done
}

# The packed presets, byte for byte, and nothing else in Factory and Quellmar.
e2e_expect_packed_presets()
{
    local packed="$VORNIDE_SOURCE_DIR/resources/presets" folder file
    for folder in Factory Quellmar; do
        diff <(cd "$packed/$folder" && ls -A) <(cd "$E2E_PRESET_ROOT/$folder" && ls -A) >&2 \
            || e2e_fail "the $folder folder does not hold the packed presets"
        for file in "$packed/$folder"/*.VornidePreset; do
            cmp -- "$file" "$E2E_PRESET_ROOT/$folder/$(basename "$file")" || e2e_fail "$folder/$(basename "$file") differs"
        done
    done
}


# Saves the current sound as a preset through the save button and JUCE's own
# save dialog (see e2e_use_juce_dialogs), as a musician does: the name typed
# into the file name box and confirmed. The last panel check must have found
# the editor.
e2e_save_preset_as()
{
    local X Y WIDTH HEIGHT SCREEN WINDOW
    e2e_panel_point 178 40
    e2e_mouse_click "$PX" "$PY"
    e2e_wait_for 20 "the save dialog" e2e_window_named "$E2E_SAVE_DIALOG"
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$E2E_FOUND")"
    # The file name box: the row above the dialog's buttons.
    e2e_mouse_click $((X + WIDTH / 2)) $((Y + HEIGHT - 61))
    sleep 0.3
    timeout 10 xdotool type --delay 50 "$1"
    timeout 10 xdotool key Return
}

# Starts the application with one of its renames held, as a slow disk would
# hold it (tests/support/tool/HoldRename.cpp): the rename whose destination
# matches the pattern waits while the gate file exists; GATE.held appears
# when it begins to wait. Further settings of the library may follow as
# NAME=VALUE (VORNIDE_HOLD_CALL=unlinkat holds a removal instead). The gate
# goes at the cleanup, so that nothing waits on it then.
# Usage: e2e_start_app_holding_rename GATE PATTERN [NAME=VALUE...]
e2e_start_app_holding_rename()
{
    : "${VORNIDE_HOLD_RENAME:?set VORNIDE_HOLD_RENAME to the built rename-holding library}"
    local gate=$1 pattern=$2
    shift 2
    touch "$gate"
    rm -f "$gate.held"
    e2e_on_cleanup "rm -f '$gate'"
    e2e_start_app env LD_PRELOAD="$VORNIDE_HOLD_RENAME" VORNIDE_HOLD_GATE="$gate" VORNIDE_HOLD_TO="$pattern" "$@"
}

# True when the instance of the application with this pid shows its window
# (both conditions: xdotool takes either by default); fails the test when it
# exited.
e2e_has_window_of()
{
    e2e_alive "$1" || e2e_fail "$E2E_APP_NAME $1 exited during start-up"
    [[ -n $(timeout 10 xdotool search --all --onlyvisible --pid "$1" --name "^$E2E_APP_NAME\$" 2>/dev/null | head -n 1) ]]
}

# Ends each instance given by pid through SIGTERM, each with status 0, and
# then expects no JACK client of the application left.
e2e_signal_instances_cleanly()
{
    local pid
    for pid in "$@"; do
        E2E_APP_PID=$pid
        e2e_signal_app TERM
        ((E2E_APP_STATUS == 0)) || e2e_fail "$E2E_APP_NAME $pid quit with status $E2E_APP_STATUS"
    done
    ! e2e_jack_ports | grep -q "^$E2E_APP_NAME" || e2e_fail "$E2E_APP_NAME's JACK ports outlived it"
}

# Sourced by the window scripts: start_xvfb starts a private Xvfb on a free display
# number and exports DISPLAY; stop_xvfb ends it (call it from the script's EXIT trap);
# stop_process PID ends any background child the same way, never waiting long.
# Usage: . scripts/xvfb.sh; trap stop_xvfb EXIT; start_xvfb [WIDTHxHEIGHTxDEPTH]
# XVFB_ARGS adds server options (word-split), e.g. XVFB_ARGS=-br for a black root.
start_xvfb() {
    local screen=${1:-1280x1024x24} numfile i
    numfile=$(mktemp)
    # -displayfd: the server picks a free display and writes its number, then a
    # newline, once it accepts clients.
    # shellcheck disable=SC2086  # XVFB_ARGS holds words
    # Its output goes nowhere: a server holding the script's output open would keep
    # whoever reads it (CTest) waiting after the script ends.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp ${XVFB_ARGS:-} 3>"$numfile" \
        </dev/null >/dev/null 2>&1 &
    XVFB_PID=$!
    for i in $(seq 200); do
        [ "$(wc -l <"$numfile")" -ge 1 ] && break
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            rm -f "$numfile"
            return 1
        fi
        sleep 0.05
    done
    DISPLAY=:$(head -n1 "$numfile")
    rm -f "$numfile"
    if [ "$DISPLAY" = ":" ]; then
        echo "Xvfb gave no display number" >&2
        return 1
    fi
    export DISPLAY
}

# Whether a child still runs (an ended child that is not yet reaped does not).
process_runs() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# Ends a background child of this shell: SIGTERM, then SIGKILL if it still runs two
# seconds later, then reaps it. A process that not even SIGKILL ends within two more
# seconds is left behind rather than waited for.
stop_process() {
    local pid=$1 signal _
    for signal in TERM KILL; do
        kill -s "$signal" "$pid" 2>/dev/null || true
        for _ in $(seq 20); do
            process_runs "$pid" || break
            sleep 0.1
        done
        if ! process_runs "$pid"; then
            wait "$pid" 2>/dev/null || true
            return 0
        fi
    done
    echo "process $pid did not end after SIGKILL; left behind" >&2
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        stop_process "$XVFB_PID"
        XVFB_PID=
    fi
}

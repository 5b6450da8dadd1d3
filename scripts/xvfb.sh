# Sourced by the window scripts: start_xvfb starts a private Xvfb on a free display
# number and exports DISPLAY; stop_xvfb ends it (call it from the script's EXIT trap).
# Usage: . scripts/xvfb.sh; trap stop_xvfb EXIT; start_xvfb [WIDTHxHEIGHTxDEPTH]
# XVFB_ARGS adds server options (word-split), e.g. XVFB_ARGS=-br for a black root.
start_xvfb() {
    local screen=${1:-1280x1024x24} numfile i
    numfile=$(mktemp)
    # -displayfd: the server picks a free display and writes its number, then a
    # newline, once it accepts clients.
    # shellcheck disable=SC2086  # XVFB_ARGS holds words
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp ${XVFB_ARGS:-} 3>"$numfile" 2>/dev/null &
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

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

#!/usr/bin/env bash
# Renders every manual page with groff and with man, failing on any warning.
# Usage: man_test.sh SOURCE_DIR
set -euo pipefail
pages=("$1"/man/*.[0-9])
[ ${#pages[@]} -ge 6 ] || { echo "FAIL: only ${#pages[@]} manual pages" >&2; exit 1; }
status=0
for page in "${pages[@]}"; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    if command -v man >/dev/null; then
        warnings+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    fi
    if [ -n "$warnings" ]; then
        echo "FAIL: $page: $warnings" >&2
        status=1
    else
        echo "$page: rendered without warnings"
    fi
done
exit $status

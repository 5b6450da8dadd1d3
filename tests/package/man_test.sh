#!/usr/bin/env bash
# Renders every manual page with groff and with man, failing on any warning, and checks
# that each page its SEE ALSO names is one of the suite's or is installed here.
# Usage: man_test.sh SOURCE_DIR
set -euo pipefail
pages=("$1"/man/*.[0-9])
[ ${#pages[@]} -ge 6 ] || { echo "FAIL: only ${#pages[@]} manual pages" >&2; exit 1; }
# Only where manual pages are installed at all (some minimal systems leave them out).
check_refs=0
if command -v man >/dev/null && man -w 1 ls >/dev/null 2>&1; then check_refs=1; fi
status=0
for page in "${pages[@]}"; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    if command -v man >/dev/null; then
        warnings+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    fi
    # The names in SEE ALSO, as "name(section)" with roff's escaped hyphens undone.
    while read -r ref; do
        name=${ref%(*}
        section=${ref#*(}
        section=${section%)}
        [ -f "$1/man/$name.$section" ] && continue
        if [ $check_refs = 1 ] && ! man -w "$section" "$name" >/dev/null 2>&1; then
            warnings+="SEE ALSO names $name($section), which is no manual page here"
        fi
    done < <(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page" | grep '^\.BR' |
        sed -E 's/^\.BR ([^ ]+) \(([0-9a-z]+)\).*/\1(\2)/; s/\\-/-/g')
    if [ -n "$warnings" ]; then
        echo "FAIL: $page: $warnings" >&2
        status=1
    else
        echo "$page: rendered without warnings"
    fi
done
exit $status

#!/usr/bin/env bash
# What a sale and a search cost on a shop shared through GlusterFS: brings up the
# shared-disk test's volume (tests/shared/glusterfs_test.sh, as root) and runs
# bench/walk in it with the options that keep sales (open-behind and
# stat-prefetch off): the read-ahead and sequential walks, their floor and one
# locked sale, over BOOKS books (default 10000).
# usage: bench/shared-disk.sh [BUILD_DIR [BOOKS]]
set -euo pipefail
if [ "${TAVORA_SHARED_EXPECT:-}" != "" ]; then
    # Called back by the test's script inside a mount: only the safe options count.
    [ "$TAVORA_SHARED_EXPECT" = safe ] || exit 0
    echo "== bench/walk on GlusterFS, $TAVORA_BENCH_BOOKS books, in $TAVORA_SHARED_A"
    TMPDIR="$TAVORA_SHARED_A" "$TAVORA_BENCH_WALK" "$TAVORA_BENCH_BOOKS" 0
    exit
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
export TAVORA_BENCH_WALK="$build/bench/walk" TAVORA_BENCH_BOOKS="${2:-10000}"
[ -x "$TAVORA_BENCH_WALK" ] || { echo "no $TAVORA_BENCH_WALK: build the benchmarks first" >&2; exit 1; }
exec bash "$here/../tests/shared/glusterfs_test.sh" "$here/shared-disk.sh"

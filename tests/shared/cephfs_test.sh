#!/usr/bin/env bash
# A shop on CephFS shared by two machines: brings up a one-host cluster under a
# temporary directory (tests/shared/cephfs_cluster.sh: fresh fsid and keyrings,
# every daemon on 127.0.0.1, the OSD on memstore, the MDS with a short tick),
# mounts it twice with ceph-fuse (two clients stand for two machines) and runs
# the shared-disk checks (the program given as $1), which must find the disk
# safe, every stock exact, and the self-test naming CephFS as a disk that keeps
# every sale. Every daemon is ended by its pid file and every
# mount undone on the way out, even after a failure. Exit 77 (skipped) where it
# can't run.
set -uo pipefail

checks=${1:?usage: cephfs_test.sh SHARED_DISK_CHECKS}
cluster=$(cd "$(dirname "$0")" && pwd)/cephfs_cluster.sh

# A run killed outright (SIGKILL, which no trap sees, as on a test's timeout)
# leaves its daemons on Ceph's fixed ports and its mounts; one whose directory is
# older than any run takes is taken down here, by the pid files in it.
for old in $(find /tmp -maxdepth 1 -name 'tavora-cephfs*.*' -type d -mmin +15 2>/dev/null); do
    if bash "$cluster" down "$old/cluster"; then
        rm -rf --one-file-system "$old" && echo "removed what an earlier run left in $old"
    fi
done

bash "$cluster" can
can=$?
[ "$can" -eq 0 ] || exit "$can"

work=$(mktemp -d /tmp/tavora-cephfs.XXXXXX)
cleanup() {
    status=$?
    trap - EXIT INT TERM
    if [ "$status" -ne 0 ] && [ -d "$work/cluster/log" ]; then
        for log in "$work"/cluster/log/*; do
            [ -s "$log" ] || continue
            echo "== the end of $(basename "$log")"
            tail -n 15 "$log"
        done
    fi
    bash "$cluster" down "$work/cluster" || status=1
    rm -rf --one-file-system "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

echo "== bringing up CephFS on 127.0.0.1 in $work/cluster"
timeout 120 bash "$cluster" up "$work/cluster" || { echo "the cluster did not come up"; exit 1; }
a=$work/cluster/mnt-a/shop
b=$work/cluster/mnt-b/shop
mkdir "$a" || exit 1
for _ in $(seq 50); do
    [ -d "$b" ] && break
    sleep 0.1
done
[ -d "$b" ] || { echo "$b did not appear through the second mount"; exit 1; }

echo "== the checks on $a and $b, expecting the disk safe"
TAVORA_SHARED_A=$a TAVORA_SHARED_B=$b TAVORA_SHARED_EXPECT=safe \
    TAVORA_SHARED_SAYS="on CephFS (fuse.ceph-fuse), a network disk that keeps every sale" \
    "$checks"

#!/usr/bin/env bash
# The shared-disk figures on a one-host CephFS: brings the cluster up under a
# temporary directory (as root, with the ceph packages; see
# tests/shared/cephfs_cluster.sh), runs bench/two_mounts on its two mounts beside
# the local disk, and takes it all down again, also when a step fails.
#   bench/cephfs.sh [BUILD_DIR [books]]
# TAVORA_CEPH_MDS_DEFAULTS=1 runs it with the metadata server's default tick, to
# show what the two settings of the shared-disk test are for;
# TAVORA_CEPH_CLIENT_DEFAULTS=1 with the clients' default cache (16,384 files).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
books=${2:-10000}
cluster=$here/../tests/shared/cephfs_cluster.sh
bench=$build/bench/two_mounts
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
bash "$cluster" can || exit $?

work=$(mktemp -d "${TMPDIR:-/tmp}/tavora-cephfs-bench.XXXXXX")
trap 'bash "$cluster" down "$work/cluster"; rm -rf "$work"' EXIT
mkdir "$work/local"
bash "$cluster" up "$work/cluster"
"$bench" "$work/local" "$work/cluster/mnt-a" "$work/cluster/mnt-b" "$books"

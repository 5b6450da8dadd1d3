#!/usr/bin/env bash
# A one-host CephFS for the shared-disk test and benchmark: one monitor, one OSD
# on memstore, one MDS, no manager, everything bound to 127.0.0.1 and kept under
# one directory, and two ceph-fuse clients standing for two machines.
#
#   cephfs_cluster.sh can          exit 0 if a cluster can come up here, else
#                                  print why and exit 77
#   cephfs_cluster.sh up DIR       bring it up under DIR (fresh, empty); mounts at
#                                  DIR/mnt-a and DIR/mnt-b (TAVORA_CEPH_MDS_DEFAULTS=1:
#                                  with the MDS's default tick;
#                                  TAVORA_CEPH_CLIENT_DEFAULTS=1: with the
#                                  clients' default cache)
#   cephfs_cluster.sh down DIR     unmount and end every daemon by its pid file,
#                                  whatever state the bring-up reached; safe to
#                                  run twice
#
# Ceph's ports are fixed (3300, 6789, 6800 and up), so only one cluster can run
# on a machine at a time; CTest holds the shared_disk lock around its users.
set -euo pipefail

say() { echo "cephfs: $*" >&2; }

can_run() {
    local tool
    for tool in ceph ceph-mon ceph-osd ceph-mds ceph-fuse ceph-authtool monmaptool uuidgen; do
        command -v "$tool" >/dev/null || {
            say "skipped: $tool is not installed (scripts/deps.sh installs the ceph packages)"
            return 77
        }
    done
    [ "$(id -u)" -eq 0 ] || { say "skipped: needs root to mount with ceph-fuse"; return 77; }
    [ -c /dev/fuse ] && [ -r /dev/fuse ] && [ -w /dev/fuse ] \
        || { say "skipped: /dev/fuse is missing or not usable"; return 77; }
    command -v umount >/dev/null || { say "skipped: umount is missing"; return 77; }
    # Another cluster (or a left-over daemon) on the fixed ports would be joined
    # or clash; better to say so than to test someone else's cluster.
    local port
    for port in 3300 6789; do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            say "skipped: port $port (a Ceph monitor's) is already in use on this machine"
            return 77
        fi
    done
    return 0
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths=$1
    shift
    local i
    for ((i = 0; i < tenths; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

mds_active() { ceph mds stat 2>/dev/null | grep -q 'up:active'; }
osd_up() { ceph osd stat 2>/dev/null | grep -Eq '1 up'; }
mounted() { grep -q " $1 fuse.ceph-fuse " /proc/mounts; }

up() {
    local dir=$1
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ -z "$(ls -A "$dir")" ] || { say "$dir is not empty"; return 1; }
    local fsid
    fsid=$(uuidgen)
    mkdir -p "$dir"/{run,log,mon-a,osd-0,mds-a,mnt-a,mnt-b}
    # With the defaults a lookup after another client's rename waits for the MDS's
    # 5-second tick; a tenth of a second keeps a sale's wait short.
    # TAVORA_CEPH_MDS_DEFAULTS=1 leaves them out, to measure what they are for.
    local mds_short_wait="mds tick interval = 0.1
mds scatter nudge interval = 0.1"
    [ "${TAVORA_CEPH_MDS_DEFAULTS:-}" = 1 ] && mds_short_wait="# the MDS's default tick"
    # A client keeps 16,384 files by default: a search of a larger shop then asks
    # the MDS again for books it let go. TAVORA_CEPH_CLIENT_DEFAULTS=1 leaves the
    # larger cache out, to measure what it is for.
    local client_cache="client cache size = 200000"
    [ "${TAVORA_CEPH_CLIENT_DEFAULTS:-}" = 1 ] && client_cache="# the client's default cache"
    cat >"$dir/ceph.conf" <<EOF
[global]
fsid = $fsid
mon host = [v2:127.0.0.1:3300,v1:127.0.0.1:6789]
mon initial members = a
public addr = 127.0.0.1
cluster addr = 127.0.0.1
ms bind ipv6 = false
auth cluster required = cephx
auth service required = cephx
auth client required = cephx
keyring = $dir/client.keyring
run dir = $dir/run
admin socket = $dir/run/\$name.asok
log file = $dir/log/\$name.log
pid file = $dir/run/\$name.pid
crash dir = $dir/crash
osd objectstore = memstore
memstore device bytes = 536870912
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd crush chooseleaf type = 0
mon allow pool size one = true
mon allow pool delete = true
mon warn on pool no redundancy = false
osd max object name len = 256
osd max object namespace len = 64
[mon]
mon data = $dir/mon-\$id
mon cluster log file = $dir/log/cluster.\$channel.log
[osd]
osd data = $dir/osd-\$id
osd journal = $dir/osd-\$id/journal
keyring = $dir/osd-\$id/keyring
[mds]
mds data = $dir/mds-\$id
keyring = $dir/mds-\$id/keyring
$mds_short_wait
[client]
client mount timeout = 20
$client_cache
EOF
    export CEPH_CONF=$dir/ceph.conf
    local started=$SECONDS

    ceph-authtool --create-keyring "$dir/mon.keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
    ceph-authtool --create-keyring "$dir/client.keyring" --gen-key -n client.admin \
        --cap mon 'allow *' --cap osd 'allow *' --cap mds 'allow *' --cap mgr 'allow *' >/dev/null
    ceph-authtool "$dir/mon.keyring" --import-keyring "$dir/client.keyring" >/dev/null
    monmaptool --create --fsid "$fsid" --addv a '[v2:127.0.0.1:3300,v1:127.0.0.1:6789]' \
        "$dir/monmap" >/dev/null
    ceph-mon --mkfs -i a --monmap "$dir/monmap" --keyring "$dir/mon.keyring"
    ceph-mon -i a
    wait_for 200 ceph -s --connect-timeout 2 || { say "the monitor did not answer"; return 1; }

    local osd_uuid osd_key
    osd_uuid=$(uuidgen)
    osd_key=$(ceph-authtool --gen-print-key)
    echo "{\"cephx_secret\": \"$osd_key\"}" >"$dir/osd-new.json"
    local id
    id=$(ceph osd new "$osd_uuid" -i "$dir/osd-new.json")
    [ "$id" = 0 ] || { say "the OSD got id $id, not 0"; return 1; }
    ceph-authtool --create-keyring "$dir/osd-0/keyring" --name osd.0 --add-key "$osd_key" >/dev/null
    ceph-osd -i 0 --mkfs --osd-uuid "$osd_uuid" 2>>"$dir/log/osd-start.out"
    ceph-osd -i 0 2>>"$dir/log/osd-start.out"
    ceph-authtool --create-keyring "$dir/mds-a/keyring" --gen-key -n mds.a >/dev/null
    ceph auth add mds.a mon 'allow profile mds' osd 'allow rwx' mds 'allow *' mgr 'allow profile mds' \
        -i "$dir/mds-a/keyring" >/dev/null 2>&1
    ceph-mds -i a >>"$dir/log/mds-start.out" 2>&1
    wait_for 300 osd_up || { say "the OSD did not come up"; return 1; }

    ceph osd pool create cephfs_metadata 8 >/dev/null 2>&1
    ceph osd pool create cephfs_data 8 >/dev/null 2>&1
    ceph fs new cephfs cephfs_metadata cephfs_data >/dev/null 2>&1
    wait_for 300 mds_active || { say "the MDS did not become active"; return 1; }

    local c
    for c in a b; do
        ceph fs authorize cephfs "client.$c" / rw >>"$dir/client.keyring" 2>/dev/null
    done
    for c in a b; do
        ceph-fuse -n "client.$c" --client_fs=cephfs "$dir/mnt-$c" >>"$dir/log/fuse-$c.out" 2>&1 \
            || { say "ceph-fuse for client.$c failed"; return 1; }
        wait_for 100 mounted "$dir/mnt-$c" || { say "mount $dir/mnt-$c did not appear"; return 1; }
    done
    say "up in $((SECONDS - started)) s: $dir/mnt-a and $dir/mnt-b"
}

# Ends the processes whose pids are in the files after the first argument: TERM
# to all, then KILL to those still there after $1 tenths of a second.
end_by_pidfiles() {
    local grace=$1 file pid pids=() i
    shift
    for file in "$@"; do
        [ -f "$file" ] || continue
        pid=$(cat "$file" 2>/dev/null || true)
        [[ "$pid" =~ ^[0-9]+$ ]] || continue
        # The file may be old (a run killed outright): its pid may now be another
        # program's, which is left alone.
        [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == ceph-* ]] || continue
        kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
    done
    [ ${#pids[@]} -gt 0 ] || return 0
    # A daemon that has exited stays a zombie until its parent (here whatever
    # adopted it) reaps it; it counts as gone.
    alive() {
        local state
        for pid in "${pids[@]}"; do
            state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || true)
            [ -n "$state" ] && [ "$state" != Z ] && return 0
        done
        return 1
    }
    for ((i = 0; i < grace; i++)); do
        alive || return 0
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for ((i = 0; i < 20; i++)); do
        alive || return 0
        sleep 0.1
    done
}

down() {
    local dir=$1
    [ -d "$dir" ] || return 0
    dir=$(cd "$dir" && pwd)
    local m
    for m in "$dir/mnt-a" "$dir/mnt-b"; do
        mounted "$m" && { umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; }
    done
    # A client leaves once its mount is gone; one that hangs is ended while the
    # monitor still answers, or it would wait for it. The MDS and the OSD keep
    # nothing worth a clean stop (the OSD's store is memory), so they get a
    # second, and the monitor last.
    end_by_pidfiles 30 "$dir/run/client.a.pid" "$dir/run/client.b.pid"
    end_by_pidfiles 10 "$dir/run/mds.a.pid" "$dir/run/osd.0.pid"
    end_by_pidfiles 30 "$dir/run/mon.a.pid"
    for m in "$dir/mnt-a" "$dir/mnt-b"; do
        mounted "$m" && umount -l "$m" 2>/dev/null || true
    done
    if mounted "$dir/mnt-a" || mounted "$dir/mnt-b"; then
        say "a mount under $dir is still there; $dir is left in place"
        return 1
    fi
    rm -rf --one-file-system "$dir"
}

case "${1:-}" in
    can) can_run ;;
    up) up "${2:?usage: cephfs_cluster.sh up DIR}" ;;
    down) down "${2:?usage: cephfs_cluster.sh down DIR}" ;;
    *)
        echo "usage: cephfs_cluster.sh can | up DIR | down DIR" >&2
        exit 2
        ;;
esac

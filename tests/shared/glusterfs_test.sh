#!/usr/bin/env bash
# A shop on GlusterFS shared by two machines: starts glusterd on 127.0.0.1 from a
# working directory of its own, makes a one-brick volume under a temporary
# directory, mounts it twice (two client processes stand for two machines) and
# runs the shared-disk checks (the program given as $1): with the volume's
# default options the self-test must call the disk unsafe; with open-behind and
# stat-prefetch off every check must keep every sale. Everything it made is
# stopped, unmounted and removed on the way out, even after a failure.
# Exit 77 (skipped) where it can't run.
set -uo pipefail

checks=${1:?usage: glusterfs_test.sh SHARED_DISK_CHECKS}
skip() {
    echo "skipped: $*"
    exit 77
}

[ "$(id -u)" -eq 0 ] || skip "GlusterFS needs root to serve and mount a volume"
for tool in glusterd gluster mount.glusterfs; do
    command -v "$tool" >/dev/null || skip "$tool is missing (packages glusterfs-server, glusterfs-client)"
done
[ -c /dev/fuse ] && [ -r /dev/fuse ] && [ -w /dev/fuse ] || skip "/dev/fuse is missing"
host=$(hostname)
# The volume's brick is named by host; this machine's name must lead to loopback.
getent hosts "$host" | awk '{ print $1 }' | grep -q '^127\.' ||
    skip "the host name $host does not resolve to 127.0.0.1"
# A run killed outright (SIGKILL, which no trap sees) leaves its mounts, bricks and
# glusterd behind; one whose directory is older than any run may take is ended
# here, by the pid files in its own directory.
for old in $(find /tmp -maxdepth 1 -name 'tavora-gluster.*' -type d -mmin +20 2>/dev/null); do
    for m in "$old/a" "$old/b"; do
        mountpoint -q "$m" 2>/dev/null && umount -l "$m" 2>/dev/null
    done
    old_volume=$(cat "$old/volume" 2>/dev/null)
    for pidfile in "$old/glusterd.pid" ${old_volume:+/var/run/gluster/vols/"$old_volume"/*.pid}; do
        [ -s "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        case "$(cat /proc/"$pid"/comm 2>/dev/null)" in
            glusterd | glusterfsd) kill -9 "$pid" 2>/dev/null ;;
        esac
    done
    echo "removed what an earlier run left in $old"
    rm -rf "$old" "/var/log/glusterfs/bricks/$(echo "${old#/}/brick" | tr / -).log"
done

if (exec 3<>/dev/tcp/127.0.0.1/24007) 2>/dev/null; then
    skip "port 24007 is taken (another glusterd runs here)"
fi

work=$(mktemp -d /tmp/tavora-gluster.XXXXXX)
volume="tavora$$"
glusterd_pid=""
brick_log="/var/log/glusterfs/bricks/$(echo "${work#/}/brick" | tr / -).log"
gcli() { timeout 60 gluster --mode=script --log-file="$work/cli.log" "$@"; }

cleanup() {
    status=$?
    trap - EXIT INT TERM
    for m in "$work/a" "$work/b"; do
        if mountpoint -q "$m" 2>/dev/null; then
            umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
        fi
    done
    if [ -n "$glusterd_pid" ]; then
        gcli volume stop "$volume" force >/dev/null 2>&1 || true
        gcli volume delete "$volume" >/dev/null 2>&1 || true
        # A brick the stop left running, then glusterd itself: by their pid files.
        for pidfile in /var/run/gluster/vols/"$volume"/*.pid; do
            [ -f "$pidfile" ] || continue
            kill "$(cat "$pidfile")" 2>/dev/null || true
            rm -f "$pidfile"
        done
        rmdir /var/run/gluster/vols/"$volume" 2>/dev/null || true
        kill "$glusterd_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$glusterd_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$glusterd_pid" 2>/dev/null || true
    fi
    if [ "$status" -ne 0 ] && [ -f "$work/glusterd.log" ]; then
        echo "== the end of glusterd's log"
        tail -n 20 "$work/glusterd.log"
    fi
    rm -rf "$work"
    rm -f "$brick_log"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -p "$work/glusterd" "$work/brick" "$work/a" "$work/b"
echo "$volume" >"$work/volume"
cat >"$work/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $work/glusterd
    option transport-type socket
    option transport.socket.bind-address 127.0.0.1
    option transport.socket.listen-port 24007
    option ping-timeout 0
    option event-threads 1
end-volume
EOF

echo "== starting glusterd on 127.0.0.1 in $work"
glusterd -f "$work/glusterd.vol" -p "$work/glusterd.pid" --log-file="$work/glusterd.log" || exit 1
for _ in $(seq 100); do
    [ -s "$work/glusterd.pid" ] && gcli volume list >/dev/null 2>&1 && break
    sleep 0.1
done
glusterd_pid=$(cat "$work/glusterd.pid" 2>/dev/null)
[ -n "$glusterd_pid" ] || { echo "glusterd did not start"; exit 1; }

# glusterd takes the brick's host for this machine only where it finds the name's
# address on one of its interfaces.
gcli volume create "$volume" "$host:$work/brick" force ||
    skip "glusterd refused a brick on $host (see its log above)"
gcli volume start "$volume" || exit 1
for side in a b; do
    mount -t glusterfs -o log-file="$work/mount-$side.log" "127.0.0.1:/$volume" "$work/$side" ||
        exit 1
done
echo "== volume $volume mounted at $work/a and $work/b"

status=0
phase() {
    local name=$1 expect=$2
    mkdir "$work/a/$name" || return 1
    for _ in $(seq 50); do
        [ -d "$work/b/$name" ] && break
        sleep 0.1
    done
    echo "== $name: the checks, expecting the disk $expect"
    TAVORA_SHARED_A="$work/a/$name" TAVORA_SHARED_B="$work/b/$name" TAVORA_SHARED_EXPECT=$expect \
        "$checks" || status=1
}

phase defaults unsafe
gcli volume set "$volume" performance.open-behind off || exit 1
gcli volume set "$volume" performance.stat-prefetch off || exit 1
# The clients take the new graph a moment later.
sleep 2
phase safe-options safe
exit "$status"

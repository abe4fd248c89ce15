#!/bin/sh
# A small file system for the write-failure tests: a tmpfs of 1 MiB mounted
# on DIR, with a file "mounted" in it as the tests' sign that it is there.
#   small_disk.sh up DIR     mounts it; fails, saying why, when it cannot
#                            (mounting needs root)
#   small_disk.sh down DIR   unmounts it and removes DIR
# The tests fill it from inside Wine (through Z:\) so that only as many bytes
# are free as a case needs, and delete the filler to make room again.
set -u
usage() {
    echo "usage: small_disk.sh up|down DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
dir=$2

is_mounted() { grep -q " $(readlink -f "$dir") tmpfs " /proc/mounts 2>/dev/null; }

case $1 in
up)
    # A run without the disk would leave the full-disk promises untested,
    # so it fails here rather than passing or skipping them.
    if [ "$(id -u)" -ne 0 ]; then
        echo "small_disk: FAIL: the tests need root: the small disk is a tmpfs mounted on $dir" >&2
        exit 1
    fi
    mkdir -p "$dir" || exit 1
    if is_mounted; then
        umount "$dir" || exit 1
    fi
    rm -f "$dir/mounted"
    if ! mount -t tmpfs -o size=1024k,mode=0777 tmpfs "$dir"; then
        echo "small_disk: FAIL: cannot mount a tmpfs on $dir" >&2
        exit 1
    fi
    echo "small disk mounted on $dir" >"$dir/mounted"
    echo "small_disk: tmpfs on $dir"
    ;;
down)
    if is_mounted; then
        umount "$dir" || umount -l "$dir" || exit 1
    fi
    rm -f "$dir/mounted"
    rmdir "$dir" 2>/dev/null || true
    ;;
*)
    usage
    ;;
esac

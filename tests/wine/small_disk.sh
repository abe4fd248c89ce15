#!/bin/sh
# A small file system for the write-failure tests: a tmpfs of 1 MiB mounted
# on DIR, with a file "mounted" in it as the tests' sign that it is there.
#   small_disk.sh up DIR     mounts it (needs root; without it the tests skip)
#   small_disk.sh down DIR   unmounts it and removes DIR
# The tests fill it from inside Wine (through Z:\) so that only as many bytes
# are free as a case needs, and delete the filler to make room again.
set -u
if [ $# -ne 2 ]; then
    echo "usage: small_disk.sh up|down DIR" >&2
    exit 2
fi
dir=$2

is_mounted() { grep -q " $(readlink -f "$dir") tmpfs " /proc/mounts 2>/dev/null; }

case $1 in
up)
    mkdir -p "$dir" || exit 1
    if is_mounted; then
        umount "$dir" || exit 1
    fi
    rm -f "$dir/mounted"
    if mount -t tmpfs -o size=1024k,mode=0777 tmpfs "$dir" 2>/dev/null; then
        echo "small disk mounted on $dir" >"$dir/mounted"
        echo "small_disk: tmpfs on $dir"
    else
        # Not fatal: the tests that need it skip and say why.
        echo "small_disk: cannot mount a tmpfs on $dir (not root?); write-failure tests will skip"
    fi
    ;;
down)
    if is_mounted; then
        umount "$dir" || umount -l "$dir" || exit 1
    fi
    rm -f "$dir/mounted"
    rmdir "$dir" 2>/dev/null || true
    ;;
*)
    echo "usage: small_disk.sh up|down DIR" >&2
    exit 2
    ;;
esac

#!/bin/sh
# A small file system for the write-failure tests: a tmpfs of 1 MiB mounted
# on DIR, with a file "mounted" in it as the tests' sign that it is there.
#   small_disk.sh up DIR SKIPPED   mounts it; exits SKIPPED (ctest's
#                                  SKIP_RETURN_CODE) when it cannot (not root)
#   small_disk.sh down DIR         unmounts it and removes DIR
# The tests fill it from inside Wine (through Z:\) so that only as many bytes
# are free as a case needs, and delete the filler to make room again.
set -u
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: small_disk.sh up DIR SKIPPED | down DIR" >&2
    exit 2
fi
dir=$2
skipped=${3:-1}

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
        # Reported as skipped, like the tests that need it (they say why),
        # so that a run without it is not taken for one that passed.
        echo "small_disk: cannot mount a tmpfs on $dir (not root?): the full-disk tests are skipped" >&2
        exit "$skipped"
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
    echo "usage: small_disk.sh up DIR SKIPPED | down DIR" >&2
    exit 2
    ;;
esac

#!/bin/sh
# Runs a Windows program in the Wine session of the build tree it belongs to:
#   wine-run.sh PROGRAM.exe [ARGS...]
# CMake uses this as the cross-compiling emulator, so ctest runs every test
# executable through it. The session (private prefix + Xvfb) must be up:
# ctest starts it through the wine_session_up fixture; by hand, use
#   tests/wine/session.sh up BUILD_DIR/wine
# VORN_WINE_DIR may name the session directory; by default it is "wine" in
# the nearest directory above PROGRAM that holds a CMakeCache.txt.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -lt 1 ]; then
    echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2
    exit 2
fi

if [ -z "${VORN_WINE_DIR:-}" ]; then
    dir=$(dirname "$(readlink -f "$1")")
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
        dir=$(dirname "$dir")
    done
    if [ "$dir" = / ]; then
        echo "wine-run.sh: $1 is not inside a build tree; set VORN_WINE_DIR" >&2
        exit 2
    fi
    VORN_WINE_DIR=$dir/wine
fi
. "$here/common.sh"

if [ ! -d "$WINEPREFIX" ] || [ -z "${DISPLAY:-}" ]; then
    echo "wine-run.sh: no Wine session is up in $VORN_WINE_DIR." >&2
    echo "  ctest starts one itself; by hand: $here/session.sh up $VORN_WINE_DIR" >&2
    exit 2
fi

exec wine "$@"

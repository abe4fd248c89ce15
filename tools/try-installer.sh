#!/usr/bin/env bash
# Builds the installer and runs it under Wine in a private prefix
# (build-try/wine), never the user's own ~/.wine.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-try"

cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DVORN_TESTS=OFF >/dev/null
cmake --build "$build" -j2

export WINEPREFIX="$build/wine/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
if [ ! -d "$WINEPREFIX" ]; then
  echo "Creating a private Wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # The prefix's Desktop and Documents point into the real home folder:
  # shortcuts made by the installer must stay in the prefix.
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
fi
exec wine "$build/vorn-2.9-setup.exe"

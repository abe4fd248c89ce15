#!/usr/bin/env bash
# Builds the installer and runs it under Wine in a private prefix under
# build-try/ (never the user's own ~/.wine), then prints what it installed:
# the files with their sizes and times, the registry entries and the
# shortcuts read back.
#
# Without a display ($DISPLAY unset) it installs by itself with the defaults
# (and the Desktop shortcut) in a virtual display (Xvfb with a Wine virtual
# desktop), and saves a picture of every window it meets in build-try/shots/;
# then it installs again on a screen scaled to 150 % (build-try/shots/150/).
# With a display it shows the real installer for you to click through.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-try"
cxx=i686-w64-mingw32-g++-posix

echo "== Building in $build"
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DVORN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target vorn_setup >/dev/null
mkdir -p "$build/bin"
# The walker (bench/walk.cpp) drives the installer without a display and reads the shortcuts back.
$cxx -std=c++17 -O2 -Wall -Wextra -Werror -static -o "$build/bin/walk.exe" "$top/bench/walk.cpp" \
    -lpsapi -lshell32 -lole32 -luuid -luser32 -ladvapi32
setup="$build/vorn-2.9-setup.exe"
echo "$setup: $(stat -c %s "$setup") bytes"

export VORN_WINE_DIR="$build/wine"
if [ -z "${DISPLAY:-}" ]; then
    # A fresh prefix from the test harness's template, a private Xvfb and a Wine virtual desktop.
    $cxx -O2 -Wall -Wextra -Werror -static -mwindows -o "$build/bin/session_keeper.exe" \
        "$top/tests/support/session_keeper.cpp"
    session_down() { "$top/tests/wine/session.sh" down "$VORN_WINE_DIR" >/dev/null 2>&1 || true; }
    trap session_down EXIT
    echo "== Starting a Wine session without a display (first time: about 15 s)"
    "$top/tests/wine/session.sh" up "$VORN_WINE_DIR" "$build/bin/session_keeper.exe" >/dev/null
    # shellcheck source=../tests/wine/common.sh
    . "$top/tests/wine/common.sh"

    # tour DIR: installs with the defaults and saves a picture of every window in DIR.
    tour() {
        mkdir -p "$1"
        wine "$build/bin/walk.exe" tour "$(winepath -w "$setup")" "$(winepath -w "$1")" &
        walker=$!
        # The walker asks for each picture with DIR/request.txt: "NAME X Y WIDTH HEIGHT" in screen
        # coordinates (the virtual desktop's, which starts at the top left of the Xvfb screen).
        while kill -0 "$walker" 2>/dev/null; do
            if [ -f "$1/request.txt" ]; then
                read -r name x y width height <"$1/request.txt"
                import -display "$DISPLAY" -window root -crop "${width}x${height}+${x}+${y}" +repage "$1/$name.png"
                rm -f "$1/request.txt"
            fi
            sleep 0.05
        done
        wait "$walker"
    }
    shots="$build/shots"
    rm -rf "$shots"
    echo "== Installing with the defaults; pictures go to $shots"
    tour "$shots"
    # The same again on a screen scaled to 150 % (144 DPI, which a new process takes from LogPixels);
    # the second run installs over the first.
    echo "== Installing again at 150 %; pictures go to $shots/150"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
    tour "$shots/150"
    wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
else
    # The user's display: a private prefix of its own, made once.
    export WINEPREFIX="$build/wine/interactive" WINEARCH=win32 WINEDEBUG=-all
    export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    if [ ! -d "$WINEPREFIX" ]; then
        echo "== Creating a private Wine prefix in $WINEPREFIX"
        mkdir -p "$build/wine"
        wineboot -i >/dev/null 2>&1
        # The prefix's Desktop and Documents point into the real home folder:
        # shortcuts made by the installer must stay in the prefix.
        for link in "$WINEPREFIX"/drive_c/users/*/*; do
            if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
        done
        # shellcheck source=../tests/wine/fonts.sh
        . "$top/tests/wine/fonts.sh"
        install_wine_fonts "$WINEPREFIX"
    fi
    echo "== Running the installer on $DISPLAY"
    # Every ending but a finished installation has a code of its own (see the
    # README); the script goes on to show what is there either way. Wine
    # hands on only the low byte of the code (3010 arrives as 194).
    status=0
    wine "$setup" || status=$?
    echo "the installer ended; Wine's status, the low byte of its exit code: $status"
fi

echo
echo "== Files"
installed=$(wine reg query 'HKCR\CLSID\{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}\InProcServer32' /ve 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_SZ *//p')
if [ -n "$installed" ]; then
    directory=$(winepath -u "${installed%\\*}")
    echo "in ${installed%\\*} ($directory):"
    ls -l --time-style='+%Y-%m-%d %H:%M:%S %Z' "$directory"
else
    echo "(no installation registered)"
fi

echo
echo "== Registry"
for key in 'HKCR\.vn' 'HKCR\.pak' 'HKCR\Vorn_ext_vn' 'HKCR\Vorn_ext_pak' \
    'HKCR\CLSID\{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}' \
    'HKCR\*\shellex\ContextMenuHandlers\Vorn' 'HKCR\Drive\shellex\DragDropHandlers\Vorn' \
    'HKCR\Folder\shellex\ContextMenuHandlers\Vorn' 'HKCR\Folder\shellex\DragDropHandlers\Vorn' \
    'HKCU\SOFTWARE\Gorbel\Vorn'; do
    wine reg query "$key" /s 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "$key: missing"
done
wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved' \
    /v '{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}' 2>/dev/null | tr -d '\r' | sed '/^$/d' ||
    echo "shell extension not approved"

echo
echo "== Shortcuts"
wine "$build/bin/walk.exe" links | tr -d '\r'

if [ -n "${shots:-}" ]; then
    echo
    echo "== Pictures"
    ls "$shots"/*.png "$shots"/150/*.png
fi

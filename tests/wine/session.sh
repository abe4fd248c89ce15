#!/bin/sh
# Starts and stops a build tree's private Wine session.
#   session.sh up   WINE_DIR [KEEPER.exe]
#                              fresh prefix from the template, private Xvfb,
#                              wineserver, services and desktop started
#                              detached; KEEPER.exe (tests/support/
#                              session_keeper.cpp) keeps the desktop alive
#   session.sh down WINE_DIR   ends the wineserver and the Xvfb
# WINE_DIR is the build tree's "wine" directory (see common.sh). The template
# prefix is made on first use (and again when this harness changes): a win32
# prefix with real folders in place of the links to $HOME, no crash dialogs,
# no menu builder, and a Wine virtual desktop on the private Xvfb.
#
# Every process started here has its standard streams on the session log, not
# on ctest's pipe: a wineserver that inherits that pipe makes ctest wait for
# it (seconds per test, or for ever with a persistent server).
set -eu
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: session.sh up|down WINE_DIR [KEEPER.exe]" >&2
    exit 2
fi
action=$1
keeper=${3:-}
mkdir -p "$2"
VORN_WINE_DIR=$(cd "$2" && pwd)
log=$VORN_WINE_DIR/session.log

say() { echo "session: $*"; }
fail() {
    echo "session: $*" >&2
    if [ -f "$log" ]; then
        echo "--- last lines of $log ---" >&2
        tail -n 30 "$log" >&2
    fi
    exit 1
}

# Ends the wineserver (and with it every Wine process) of prefix $1 and waits
# until it is gone, so that the prefix can be copied or deleted safely.
stop_wineserver() {
    if [ -d "$1" ]; then
        WINEPREFIX=$1 wineserver -k </dev/null >>"$log" 2>&1 || true
        WINEPREFIX=$1 wineserver -w </dev/null >>"$log" 2>&1 || true
    fi
}

stop_xvfb() {
    if [ -f "$VORN_WINE_DIR/xvfb.pid" ]; then
        pid=$(cat "$VORN_WINE_DIR/xvfb.pid")
        # Only our own Xvfb: the pid may have been reused since.
        if [ -n "$pid" ] && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = Xvfb ]; then
            kill "$pid" 2>/dev/null || true
            i=0
            while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do
                sleep 0.05
                i=$((i + 1))
            done
        fi
    fi
    rm -f "$VORN_WINE_DIR/xvfb.pid" "$VORN_WINE_DIR/display"
}

# Starts Xvfb on the first free display from :90 on (never :0). Another build
# tree may pick the same number at the same moment: only the Xvfb whose pid
# is in the display's lock file owns it, the other one gives up and we try
# the next number.
start_xvfb() {
    n=90
    while [ $n -lt 500 ]; do
        if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
            Xvfb :$n -screen 0 1024x768x24 -nolisten tcp </dev/null >>"$log" 2>&1 &
            pid=$!
            i=0
            while kill -0 "$pid" 2>/dev/null && [ $i -lt 200 ]; do
                if [ -S /tmp/.X11-unix/X$n ] &&
                    [ "$(tr -dc 0-9 </tmp/.X$n-lock 2>/dev/null)" = "$pid" ]; then
                    echo "$pid" >"$VORN_WINE_DIR/xvfb.pid"
                    echo ":$n" >"$VORN_WINE_DIR/display"
                    say "Xvfb :$n (pid $pid)"
                    return 0
                fi
                sleep 0.05
                i=$((i + 1))
            done
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
        n=$((n + 1))
    done
    fail "found no free X display for Xvfb"
}

reg_settings() {
    cat <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\DllOverrides]
"winemenubuilder.exe"=""

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
"Auto"="1"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="800x600"
REG
}

# The template is remade when this harness changes, and when Wine's fonts
# are installed or removed.
template_stamp() {
    { cat "$here/session.sh" "$here/common.sh" "$here/fonts.sh"; wine_font_dir || true; } | sha1sum | cut -c1-40
}

ensure_template() {
    template=$VORN_WINE_DIR/template
    stamp=$(template_stamp)
    if [ -f "$template/.vorn-template" ] && [ "$(cat "$template/.vorn-template")" = "$stamp" ]; then
        return 0
    fi
    say "preparing the template prefix (once per build tree, about 10 s)"
    new=$VORN_WINE_DIR/template.new
    stop_wineserver "$new"
    stop_wineserver "$template"
    rm -rf "$new" "$template"
    (
        export WINEPREFIX="$new"
        exec </dev/null >>"$log" 2>&1
        wineboot -i
        # The user's folders are links to $HOME in a new prefix: shortcuts
        # and files a test makes there would land in the real home.
        for link in "$WINEPREFIX"/drive_c/users/*/*; do
            if [ -L "$link" ]; then
                rm "$link"
                mkdir "$link"
            fi
        done
        install_wine_fonts "$WINEPREFIX"
        reg_settings >"$VORN_WINE_DIR/settings.reg"
        wine regedit /S "$(winepath -w "$VORN_WINE_DIR/settings.reg")"
        wineserver -w
    ) || fail "wineboot could not prepare $new"
    [ -f "$new/system.reg" ] && [ -d "$new/drive_c/windows" ] || fail "no usable prefix in $new"
    if find "$new/drive_c/users" -maxdepth 2 -type l | grep -q .; then
        fail "the template still links to the home directory"
    fi
    echo "$stamp" >"$new/.vorn-template"
    mv "$new" "$template"
}

# True when this prefix's desktop process (explorer.exe /desktop) runs.
desktop_running() {
    for pid in $(pgrep -f 'explorer.exe /desktop'); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            return 0
        fi
    done
    return 1
}

up() {
    stop_wineserver "$WINEPREFIX"
    stop_xvfb
    : >"$log"
    start_xvfb
    DISPLAY=$(cat "$VORN_WINE_DIR/display")
    export DISPLAY
    ensure_template
    rm -rf "$WINEPREFIX"
    cp -a "$VORN_WINE_DIR/template" "$WINEPREFIX"
    # A persistent wineserver, the system services and the virtual desktop,
    # all detached from ctest's pipe.
    (
        exec </dev/null >>"$log" 2>&1
        wineserver -p
        wine wineboot
        if [ -n "$keeper" ]; then
            wine "$keeper" &
        fi
    ) || fail "could not start the Wine session"
    if [ -n "$keeper" ]; then
        # The keeper's window brings up the desktop (explorer.exe); wait for it.
        i=0
        until desktop_running; do
            i=$((i + 1))
            [ $i -lt 400 ] || fail "the Wine desktop did not start"
            sleep 0.05
        done
    fi
    say "prefix $WINEPREFIX, TZ=$TZ"
}

down() {
    stop_wineserver "$WINEPREFIX"
    stop_xvfb
    say "stopped"
}

. "$here/common.sh"
. "$here/fonts.sh"
case $action in
up) up ;;
down) down ;;
*) echo "usage: session.sh up|down WINE_DIR" >&2; exit 2 ;;
esac

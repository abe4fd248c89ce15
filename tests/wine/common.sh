# Sourced by the harness scripts. Expects VORN_WINE_DIR (absolute): the
# directory under a build tree that holds that build's own Wine state:
#   template/   the prepared prefix, made once and reused by later runs
#   prefix/     this test run's copy of the template
#   display     the private Xvfb display (":N") while a session is up
#   xvfb.pid    that Xvfb's process id
#   session.log what Xvfb and Wine printed while the session was prepared
# Nothing here touches ~/.wine or another build directory's state.

case "${VORN_WINE_DIR:-}" in
/*) ;;
*) echo "VORN_WINE_DIR must be an absolute path (got '${VORN_WINE_DIR:-}')" >&2; exit 2 ;;
esac

export WINEPREFIX="$VORN_WINE_DIR/prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# Daylight saving time is in force here half of the year, and the offset from
# UTC is never zero: a local-time conversion done twice or not at all shows.
export TZ=Australia/Sydney
unset WINESERVER WINELOADER

if [ -f "$VORN_WINE_DIR/display" ]; then
    DISPLAY=$(cat "$VORN_WINE_DIR/display")
    export DISPLAY
else
    unset DISPLAY
fi

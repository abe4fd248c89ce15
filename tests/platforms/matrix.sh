#!/bin/sh
# The platform matrix: the platform journey test (platform_journey_test.cpp)
# under every Windows version mode of Wine that the installer supports, each
# with every ANSI code page, in a Wine session of its own:
#   tests/platforms/matrix.sh [BUILD_DIR] [MODE...]
# BUILD_DIR is a configured and built tree (default: build); MODEs limit the
# rows (e.g. "win95 win10"). Prints a Markdown table (also written to
# BUILD_DIR/platform-matrix/table.md, with one log per cell beside it) and
# exits with 1 when a cell failed. Takes a few minutes.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
[ $# -gt 0 ] && shift
modes=${*:-"win95 win98 winme nt40 win2k winxp vista win7 win81 win10"}
# Code page, and the locale Wine takes it from.
code_pages="1252:de_DE.UTF-8 1251:ru_RU.UTF-8 932:ja_JP.UTF-8 936:zh_CN.UTF-8 949:ko_KR.UTF-8 950:zh_TW.UTF-8"

test_exe=$build/tests/platforms/platform_journey_test.exe
keeper=$build/tests/vorn_session_keeper.exe
for file in "$test_exe" "$keeper" "$build/vorn-2.9-setup.exe"; do
    if [ ! -f "$file" ]; then
        echo "matrix.sh: $file is missing; build first (cmake --build $build -j2)" >&2
        exit 2
    fi
done

out=$build/platform-matrix
rm -rf "$out"
mkdir -p "$out"
export VORN_WINE_DIR="$build/wine-matrix"
session_down() { "$top/tests/wine/session.sh" down "$VORN_WINE_DIR" >/dev/null 2>&1 || true; }
trap session_down EXIT
echo "Starting a Wine session in $VORN_WINE_DIR" >&2
"$top/tests/wine/session.sh" up "$VORN_WINE_DIR" "$keeper" >/dev/null

header="| Wine mode / code page |"
rule="|---|"
for entry in $code_pages; do
    header="$header ${entry%%:*} |"
    rule="$rule---|"
done
table="$header
$rule"
failed=0
label() {
    case $1 in
    win95) echo "Windows 95" ;; win98) echo "Windows 98" ;; winme) echo "Windows ME" ;;
    nt40) echo "NT 4.0" ;; win2k) echo "Windows 2000" ;; winxp) echo "Windows XP" ;;
    vista) echo "Windows Vista" ;; win7) echo "Windows 7" ;; win81) echo "Windows 8.1" ;;
    win10) echo "Windows 10" ;; *) echo "$1" ;;
    esac
}
for mode in $modes; do
    row="| $(label "$mode") (\`$mode\`) |"
    for entry in $code_pages; do
        code_page=${entry%%:*}
        log=$out/$mode-$code_page.log
        if LC_ALL=${entry#*:} VORN_CODE_PAGE=$code_page VORN_WINDOWS_VERSION=$mode \
            "$top/tests/wine/wine-run.sh" "$test_exe" >"$log" 2>&1; then
            cell=pass
        else
            cell=FAIL
            failed=1
        fi
        echo "$mode, code page $code_page: $cell ($log)" >&2
        row="$row $cell |"
    done
    table="$table
$row"
done
echo "$table" | tee "$out/table.md"
exit $failed

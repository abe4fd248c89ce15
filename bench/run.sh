#!/usr/bin/env bash
# The installer's size and speed, printed as figures (not a test: nothing is
# asserted).
#
#   bench/run.sh [RUNS]         (default 15 runs, at least 10)
#   bench/run.sh --sizes        the sizes only (parts 1 and 2)
#   bench/run.sh --nsis [RUNS]  parts 1 and 4 only: the comparison with NSIS
#   bench/run.sh --real [RUNS]  part 5 only: real files
#
# 1. Builds the installer in build-bench/ and prints the executable's size,
#    its size without the compressed streams (the stub), the payload's
#    compressed and decoded sizes, the PE sections, and the objects linked
#    (from a link map of the same objects), zlib's among them.
# 2. Builds it again in build-bench-prebuilt/ with Debian's prebuilt
#    libz-mingw-w64-dev (the fallback when zlib's sources are not there) and
#    prints both builds side by side: stub, zlib objects, installer objects.
# 3. Under Wine, in build-bench/'s own session (private prefix, Xvfb, Wine
#    virtual desktop, all pinned to CPU 0), installs RUNS times along the
#    default path (after one warm-up run) and prints median/min/max of: the
#    time from process start to the directory dialog, the payload stage (OK in
#    the terms prompt to the finish dialog), and the peak memory of the
#    installer process.
# 4. Builds NSIS installers of the same five product files (build-bench's
#    samples) with Debian's makensis, one with SetCompressor zlib and one
#    with /SOLID lzma, ANSI, whose script does this installer's unattended
#    work: the files in the order this installer writes them, each with the
#    time stamp the catalogue stores for it (as local time in the session's
#    time zone; NSIS keeps a file's time stamp), the registry rows (the two
#    file types, the shell extension and its approval, the Apps & Features
#    entry, the user's options) and the three Start Menu links in the group
#    "Vorn". In the same Wine session it installs with each unattended,
#    `/S /D=C:\bench\<name>`, each into a directory deleted before the run,
#    RUNS times after one warm-up, and prints the installers' sizes, their
#    median times, the ratios, and whether the directories hold the five
#    files byte for byte.
#    How the time is taken: walk.exe (bench/walk.cpp), already running inside
#    the session, reads the clock just before CreateProcess and again when the
#    installer's process has ended: the whole run, from loading to exit, with
#    Wine's session start-up (wineserver, the desktop) outside it. Each run
#    also starts bench/nothing.cpp, a program that ends at once; its time in
#    the same run (the start and end of a Wine process, which all installers
#    pay alike) is subtracted from theirs: the "net" figures, on which the
#    goal is read (this installer in at most 0.8 of NSIS zlib's net time). The
#    programs start in an order that rotates from run to run, all on CPU 0.
# 5. --real: five real files from Debian packages the machine has (Wine's
#    i386 user32, shlwapi, comctl32 and oleaut32, binutils' changelog) under
#    the product's names, built in build-bench-real/ (and, with
#    VORN_INFLATE_FAST=ON, in build-bench-real-fast/); prints the payload's
#    build time after the files changed (wall and processor), the streams'
#    sizes beside Zopfli's fifteen iterations and zlib's level 9, both
#    executables' sizes and stubs, and part 4 on these files, with the
#    inflate_fast build as one more row.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-bench"
sizes_only=0
nsis_only=0
real=0
if [ "${1:-}" = "--sizes" ]; then
    sizes_only=1
    set --
elif [ "${1:-}" = "--nsis" ]; then
    nsis_only=1
    shift
elif [ "${1:-}" = "--real" ]; then
    real=1
    nsis_only=1
    build="$top/build-bench-real"
    shift
fi
runs="${1:-15}"
if [ "$runs" -lt 10 ]; then
    echo "bench/run.sh: at least 10 runs" >&2
    exit 2
fi
cxx=i686-w64-mingw32-g++-posix

hex() { printf '%d' "0x${1#0x}"; }

# build_and_map DIR [CMAKE_ARGS...]: builds the installer in DIR, links the
# same objects again with a map (which input sections were kept, from which
# object) and writes DIR/bench/figures: "size|NAME|BYTES" and
# "GROUP|OBJECT|BYTES" rows.
build_and_map() {
    local dir=$1
    shift
    mkdir -p "$dir"
    cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DVORN_TESTS=OFF "$@" >"$dir/configure.log"
    cmake --build "$dir" -j2 --target vorn_setup >/dev/null
    mkdir -p "$dir/bench"
    (
        cd "$dir"
        link=$(grep -- ' -o vorn-2.9-setup.exe ' CMakeFiles/vorn_setup.dir/link.txt)
        # The libraries hold fat objects: linked without link-time
        # optimisation, the map tells each object's own share.
        link=${link/ -o vorn-2.9-setup.exe / -fno-lto -o bench/mapped.exe -Wl,-Map=bench/vorn-setup.map }
        link=${link/-Wl,--out-implib,libvorn-2.9-setup.dll.a/}
        eval "$link"
    )
    local exe="$dir/vorn-2.9-setup.exe" compressed decoded
    # PayloadEntry initialisers: {{time}, compressedLength, decodedLength, stream}
    read -r compressed decoded < <(grep -o '}, [0-9]*u, [0-9]*u, kStream' "$dir/generated/catalog.cpp" |
        awk '{gsub(/[u,]/, ""); c += $2; d += $3} END {print c, d}')
    {
        echo "size|exe|$(stat -c %s "$exe")"
        echo "size|compressed|$compressed"
        echo "size|decoded|$decoded"
        echo "size|headers|$(hex "$(i686-w64-mingw32-objdump -p "$exe" | awk '$1 == "SizeOfHeaders" {print $2}')")"
        echo "size|mapped_size|$(stat -c %s "$dir/bench/mapped.exe")"
        # In the map, an input section is " NAME ADDR SIZE FILE", or NAME alone on a line and the rest on the next.
        awk '
            function hex(text,    i, c, v) {
                sub(/^0x/, "", text); v = 0
                for (i = 1; i <= length(text); i++) { c = index("0123456789abcdef", tolower(substr(text, i, 1))) - 1; v = v * 16 + c }
                return v
            }
            /^Linker script and memory map/ { inmap = 1; next }
            !inmap { next }
            /^ \.[^ ]+$/ { pending = $1; next }
            {
                if (pending != "" && $1 ~ /^0x/) { $0 = " " pending " " $0 }
                pending = ""
            }
            $1 ~ /^\./ && $2 ~ /^0x/ && $3 ~ /^0x/ && NF >= 4 {
                size = hex($3)
                if (size == 0) next
                file = $4
                for (i = 5; i <= NF; i++) file = file " " $i
                sub(/.*\//, "", file)
                if (file ~ /^lib(vorn_)?z(lib)?\.a\(/) { sub(/^[^(]*\(/, "", file); sub(/\)$/, "", file); sub(/\.c\.obj$/, ".o", file); group = "zlib" }
                else if (file ~ /^objects\.a\(/) { sub(/^objects\.a\(/, "", file); sub(/\)$/, "", file); group = "installer" }
                else if (file ~ /^libvorn_[a-z]+\.a\(/) { sub(/^[^(]*\(/, "", file); sub(/\)$/, "", file); sub(/\.cpp\.obj$/, ".o", file); group = "installer" }
                else if (file == "dll stuff") { file = "import tables (made by the linker)"; group = "other" }
                else { sub(/\(.*/, "", file); group = "other" }
                bytes[group "|" file] += size
            }
            END { for (k in bytes) print k "|" bytes[k] }' "$dir/bench/vorn-setup.map" | sort -t'|' -k1,1 -k2,2
    } >"$dir/bench/figures"
}

# figure FIGURES GROUP NAME: one figure, 0 when absent.
figure() { awk -F'|' -v g="$2" -v n="$3" '$1 == g && $2 == n {v = $3} END {print v + 0}' "$1"; }
# group_total FIGURES GROUP
group_total() { awk -F'|' -v g="$2" '$1 == g {t += $3} END {print t + 0}' "$1"; }

# ------------------------------------------------------------ real files
# Five real files from Debian packages the build machine has (Wine's own
# i386 DLLs, binutils' changelog), under the product's names.
real_files() {
    local wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows dir=$1
    mkdir -p "$dir"
    local pair
    for pair in VornGui.exe:user32.dll VornShlx.dll:shlwapi.dll vorn_vn.dll:comctl32.dll vorn_pak.dll:oleaut32.dll; do
        [ -f "$wine_dlls/${pair#*:}" ] ||
            { echo "bench/run.sh: no $wine_dlls/${pair#*:} (Debian: wine32:i386)" >&2; exit 1; }
        cp "$wine_dlls/${pair#*:}" "$dir/${pair%%:*}"
    done
    zcat /usr/share/doc/binutils/changelog.Debian.gz >"$dir/VornGui.txt" ||
        { echo "bench/run.sh: no /usr/share/doc/binutils/changelog.Debian.gz (Debian: binutils)" >&2; exit 1; }
}

if [ "$real" = 1 ]; then
    echo "== Real files: five files from Debian packages, built in $build"
    real_files "$build/real-files"
    for name in VornGui.exe VornShlx.dll vorn_vn.dll vorn_pak.dll VornGui.txt; do
        printf '  %-14s %10d bytes\n' "$name" "$(stat -c %s "$build/real-files/$name")"
    done
    printf '  %-14s %10d bytes\n' "together" "$(cat "$build"/real-files/* | wc -c)"
    mkdir -p "$build"
    for variant in "" -fast; do
        cmake -S "$top" -B "$build$variant" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DVORN_TESTS=OFF \
            -DVORN_PRODUCT_DIR="$build/real-files" -DVORN_INFLATE_FAST=$([ -n "$variant" ] && echo ON || echo OFF) \
            >"$build/configure$variant.log"
        cmake --build "$build$variant" -j2 --target vorn_setup >/dev/null
    done
    # The payload's build: the catalogue (Zopfli) and the executable, after the product files changed.
    touch "$build"/real-files/*
    /usr/bin/time -f '%e %U %S' -o "$build/bench-build-time" cmake --build "$build" -j2 --target vorn_setup >/dev/null
    read -r wall user system <"$build/bench-build-time"
    vorn_build_seconds=$wall
    echo
    echo "-- Build time of the payload (catalogue and executable, after the product files changed)"
    echo "  wall ${wall} s; processor ${user} s user + ${system} s system on $(nproc) processors;" \
        "load average before $(cut -d' ' -f1-3 /proc/loadavg)"
    # The streams' sizes as today's tool makes them, beside Zopfli's fifteen iterations over whole
    # files (the tool before) and zlib's level 9.
    mkdir -p "$build/bench/streams"
    g++ -std=c++17 -O2 -pthread "$top/tools/mkcatalog.cpp" -DVORN_WITH_ZOPFLI -DVORN_ZOPFLI_ITERATIONS=15 \
        -lzopfli -lz -o "$build/bench/streams/mkcatalog-15"
    g++ -std=c++17 -O2 -pthread "$top/tools/mkcatalog.cpp" -lz -o "$build/bench/streams/mkcatalog-zlib"
    catalogue_total() { grep -o '\[[0-9]*\] asm' "$1" | tr -d '[] asm' | awk '{t += $1} END {print t}'; }
    order=(VornGui.exe VornShlx.dll VornGui.txt vorn_vn.dll vorn_pak.dll)
    "$build/bench/streams/mkcatalog-zlib" "$build/bench/streams/zlib.cpp" "${order[@]/#/$build/real-files/}"
    /usr/bin/time -f '%e %U' -o "$build/bench/streams/time-15" \
        "$build/bench/streams/mkcatalog-15" "$build/bench/streams/z15.cpp" "${order[@]/#/$build/real-files/}"
    ours=$(catalogue_total "$build/generated/catalog.cpp")
    echo
    echo "-- The payload's streams"
    printf '  %-52s %10s %8s\n' "compressor" "bytes" "ratio"
    printf '  %-52s %10d %8s\n' "Zopfli, $(sed -n 's/^VORN_ZOPFLI_ITERATIONS:STRING=//p' "$build/CMakeCache.txt") iteration(s), megabyte parts (this build)" "$ours" "1.000"
    printf '  %-52s %10d %8.4f  (%s s wall, %s s processor)\n' "Zopfli, 15 iterations, megabyte parts" \
        "$(catalogue_total "$build/bench/streams/z15.cpp")" \
        "$(awk -v a="$(catalogue_total "$build/bench/streams/z15.cpp")" -v b="$ours" 'BEGIN {print a / b}')" \
        $(cat "$build/bench/streams/time-15")
    printf '  %-52s %10d %8.4f\n' "zlib, level 9" "$(catalogue_total "$build/bench/streams/zlib.cpp")" \
        "$(awk -v a="$(catalogue_total "$build/bench/streams/zlib.cpp")" -v b="$ours" 'BEGIN {print a / b}')"
    echo
    echo "-- Decoding: zlib's inflate with and without inflate_fast"
    printf '  %-40s %10d bytes, stub %d\n' "without (this build)" "$(stat -c %s "$build/vorn-2.9-setup.exe")" \
        "$(( $(stat -c %s "$build/vorn-2.9-setup.exe") - ours ))"
    printf '  %-40s %10d bytes, stub %d\n' "with inflate_fast ($build-fast)" "$(stat -c %s "$build-fast/vorn-2.9-setup.exe")" \
        "$(( $(stat -c %s "$build-fast/vorn-2.9-setup.exe") - $(catalogue_total "$build-fast/generated/catalog.cpp") ))"
    mkdir -p "$build/bench"
else
echo "== Building the installer in $build"
build_and_map "$build"
exe="$build/vorn-2.9-setup.exe"
figures="$build/bench/figures"
zlib_note=$(grep -o 'zlib: .*' "$build/configure.log" | head -n 1)
same="of a link without link-time optimisation, $(figure "$figures" size mapped_size) bytes against the build's $(figure "$figures" size exe)"

# ------------------------------------------------------------------ sizes
exe_size=$(figure "$figures" size exe)
compressed=$(figure "$figures" size compressed)
decoded=$(figure "$figures" size decoded)
headers=$(figure "$figures" size headers)

echo
echo "== Size ($zlib_note)"
printf '%-44s %9s\n' "what" "bytes"
printf '%-44s %9d\n' "vorn-2.9-setup.exe" "$exe_size"
printf '%-44s %9d\n' "  stub (without the compressed streams)" "$((exe_size - compressed))"
printf '%-44s %9d\n' "payload, compressed (5 zlib streams)" "$compressed"
printf '%-44s %9d\n' "payload, decoded (5 files)" "$decoded"
printf '%-44s %9s\n' "  ratio compressed/decoded" "$(awk -v c="$compressed" -v d="$decoded" 'BEGIN {printf "%.3f", c / d}')"

echo
echo "== What the executable carries (file bytes; memory size of each section)"
printf '%-12s %9s %9s\n' "part" "in file" "in memory"
printf '%-12s %9d %9s\n' "PE headers" "$headers" "-"
# The section table: each section's bytes in the file and in memory (the
# last one's memory runs on past its file bytes with the variables' zeros).
python3 - "$exe" <<'PY'
import struct, sys
image = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', image, 0x3C)[0]
count, optional = struct.unpack_from('<H', image, pe + 6)[0], struct.unpack_from('<H', image, pe + 20)[0]
for i in range(count):
    name, virtual, _, raw = struct.unpack_from('<8sIII', image, pe + 24 + optional + 40 * i)
    print('%-12s %9d %9d' % (name.rstrip(b'\0').decode(), raw, virtual))
PY
echo "(.rdata holds the compressed streams)"

echo
echo "== Objects linked (sections kept after --gc-sections, bytes; link map $same)"
grep -v '^size|' "$figures" | awk -F'|' '
    $1 != group {
        if (group != "") printf "  %-38s %9d\n", "all " title, total
        group = $1; total = 0
        title = group == "zlib" ? "zlib objects" : group == "installer" ? "installer objects" : "import stubs and libgcc"
        printf "%s\n", title
    }
    { printf "  %-38s %9d\n", $2, $3; total += $3 }
    END { printf "  %-38s %9d\n", "all " title, total }'

# ------------------------------------------------------- zlib, both ways
if [ "$nsis_only" = 0 ]; then
prebuilt="$top/build-bench-prebuilt"
echo
echo "== Building the installer with the prebuilt zlib (libz-mingw-w64-dev) in $prebuilt"
build_and_map "$prebuilt" -DVORN_ZLIB_SOURCE_DIR=
other="$prebuilt/bench/figures"
echo
if grep -q 'zlib: no sources' "$build/configure.log"; then
    echo "(zlib's sources are not there, so both builds link the prebuilt zlib: bash .ci/install-deps fetches them)"
fi
printf '%-40s %12s %12s %9s\n' "bytes" "this build" "prebuilt" "saved"
row() { printf '%-40s %12d %12d %9d\n' "$1" "$2" "$3" "$(($3 - $2))"; }
row "vorn-2.9-setup.exe" "$exe_size" "$(figure "$other" size exe)"
row "stub (without the compressed streams)" "$((exe_size - compressed))" \
    "$(($(figure "$other" size exe) - $(figure "$other" size compressed)))"
for object in $(awk -F'|' '$1 == "zlib" {print $2}' "$figures" "$other" | sort -u); do
    row "  zlib $object" "$(figure "$figures" zlib "$object")" "$(figure "$other" zlib "$object")"
done
row "  all zlib objects" "$(group_total "$figures" zlib)" "$(group_total "$other" zlib)"
row "  installer objects" "$(group_total "$figures" installer)" "$(group_total "$other" installer)"
row "  import stubs and libgcc" "$(group_total "$figures" other)" "$(group_total "$other" other)"
fi

if [ "$sizes_only" = 1 ]; then
    exit 0
fi
fi

# ------------------------------------------------------------------ timings
echo
echo "== Under Wine (Wine, Xvfb and the driver pinned to CPU 0)"
$cxx -std=c++17 -O2 -Wall -Wextra -Werror -static -o "$build/bench/walk.exe" "$top/bench/walk.cpp" \
    -lpsapi -lshell32 -lole32 -luuid -luser32 -ladvapi32
$cxx -O2 -Wall -Wextra -Werror -static -mwindows -o "$build/bench/session_keeper.exe" \
    "$top/tests/support/session_keeper.cpp"

export VORN_WINE_DIR="$build/wine"
session_down() { "$top/tests/wine/session.sh" down "$VORN_WINE_DIR" >/dev/null 2>&1 || true; }
trap session_down EXIT
taskset -c 0 "$top/tests/wine/session.sh" up "$VORN_WINE_DIR" "$build/bench/session_keeper.exe" >/dev/null
# shellcheck source=../tests/wine/common.sh
. "$top/tests/wine/common.sh"
# The CPUs that this session's processes (Xvfb aside) may run on.
cpus=$(for pid in $(pgrep -f 'wine|\.exe'); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
        awk '/Cpus_allowed_list/ {print $2}' "/proc/$pid/status" 2>/dev/null
    fi
done | sort -u | tr '\n' ' ')
echo "the session's Wine processes may run on CPU(s): ${cpus:-none found}"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# median, min and max of the numbers on standard input, with a label and a unit
summarise() {
    sort -n | label=$1 unit=$2 awk '
        BEGIN { label = ENVIRON["label"]; unit = ENVIRON["unit"] }  # as given: -v would read \b as an escape
        { a[++n] = $1 }
        END {
            if (n == 0) { printf "%-44s %10s\n", label, "no runs"; exit }
            m = (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
            printf "%-44s %10.1f %10.1f %10.1f  %s\n", label, m, a[1], a[n], unit
        }'
}

if [ "$nsis_only" = 0 ]; then
    rows="$build/bench/runs.txt"
    taskset -c 0 wine "$build/bench/walk.exe" bench "$runs" "$(winepath -w "$exe")" >"$rows"
    echo
    echo "-- Along the default path, with the dialogs ($runs runs after one warm-up)"
    # one column of the rows (run 0 is the warm-up)
    stats() {
        awk -v key="$1" '$1 == "run" && $2 > 0 { for (i = 3; i < NF; i += 2) if ($i == key) print $(i + 1) }' "$rows" |
            summarise "$2" "$3"
    }
    printf '%-44s %10s %10s %10s\n' "measure ($(grep -c '^run [1-9]' "$rows") runs)" median min max
    stats first_window_ms "process start -> directory dialog" ms
    stats payload_ms "terms OK -> finish dialog (payload stage)" ms
    stats peak_working_set_kib "peak working set" KiB
    stats peak_pagefile_kib "peak pagefile usage (private bytes)" KiB
    echo "(each row: $rows; the figures include Wine's own start-up and DLLs, which dominate the memory)"
fi

# -------------------------------------------------------- NSIS, unattended
# nsis_script COMPRESSOR: an NSIS script that does this installer's unattended
# work: the five files in its order into $INSTDIR, its registry rows (the two
# file types, the shell extension, its approval, the Apps & Features entry,
# the user's options) and its three Start Menu links in the group "Vorn".
nsis_script() {
    echo 'Unicode false'
    echo "SetCompressor $1"
    echo 'Name "Vorn 2.9"'
    echo 'OutFile "vorn-2.9-nsis-setup.exe"'
    echo 'InstallDir "$PROGRAMFILES\Vorn"'
    echo 'RequestExecutionLevel admin'
    echo 'Page directory'
    echo 'Page instfiles'
    echo 'Section'
    echo '  SetOutPath "$INSTDIR"'
    for name in $ordered; do
        echo "  File \"files/$name\""
    done
    local clsid='{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}' classes='Software\Classes'
    local uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorn'
    for ext in vn pak; do
        echo "  WriteRegStr HKLM \"$classes\\.$ext\" \"\" \"Vorn_ext_$ext\""
        echo "  WriteRegStr HKLM \"$classes\\.$ext\" \"Content Type\" \"application/x-vorn\""
        echo "  WriteRegStr HKLM \"$classes\\Vorn_ext_$ext\" \"\" \"Vorn file\""
        echo "  WriteRegStr HKLM \"$classes\\Vorn_ext_$ext\\DefaultIcon\" \"\" \"\$INSTDIR\\VornGui.exe,0\""
        echo "  WriteRegStr HKLM \"$classes\\Vorn_ext_$ext\\shell\\open\\command\" \"\" '\"\$INSTDIR\\VornGui.exe\" \"%1\"'"
        echo "  WriteRegStr HKLM \"$classes\\Vorn_ext_$ext\\shellex\\DropHandler\" \"\" \"$clsid\""
    done
    echo "  WriteRegStr HKLM \"$classes\\*\\shellex\\ContextMenuHandlers\\Vorn\" \"\" \"$clsid\""
    echo "  WriteRegStr HKLM \"$classes\\CLSID\\$clsid\" \"\" \"Vorn Shell Extension\""
    echo "  WriteRegStr HKLM \"$classes\\CLSID\\$clsid\\InProcServer32\" \"\" \"\$INSTDIR\\VornShlx.dll\""
    echo "  WriteRegStr HKLM \"$classes\\CLSID\\$clsid\\InProcServer32\" \"ThreadingModel\" \"Apartment\""
    echo "  WriteRegStr HKLM \"$classes\\Drive\\shellex\\DragDropHandlers\\Vorn\" \"\" \"$clsid\""
    echo "  WriteRegStr HKLM \"$classes\\Folder\\shellex\\ContextMenuHandlers\\Vorn\" \"\" \"$clsid\""
    echo "  WriteRegStr HKLM \"$classes\\Folder\\shellex\\DragDropHandlers\\Vorn\" \"\" \"$clsid\""
    echo "  WriteRegStr HKLM \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved\" \"$clsid\" \"Vorn Shell Extension\""
    echo "  WriteRegStr HKLM \"$uninstall\" \"DisplayName\" \"Vorn\""
    echo "  WriteRegStr HKLM \"$uninstall\" \"DisplayVersion\" \"2.9\""
    echo "  WriteRegStr HKLM \"$uninstall\" \"Publisher\" \"Gorbel\""
    echo "  WriteRegDWORD HKLM \"$uninstall\" \"VersionMajor\" 2"
    echo "  WriteRegDWORD HKLM \"$uninstall\" \"VersionMinor\" 9"
    echo "  WriteRegStr HKLM \"$uninstall\" \"InstallLocation\" \"\$INSTDIR\""
    echo "  WriteRegStr HKLM \"$uninstall\" \"DisplayIcon\" \"\$INSTDIR\\VornGui.exe,0\""
    echo "  WriteRegStr HKLM \"$uninstall\" \"UninstallString\" '\"\$INSTDIR\\VornGui.exe\" /u'"
    echo "  WriteRegDWORD HKLM \"$uninstall\" \"EstimatedSize\" $kilobytes"
    echo "  WriteRegDWORD HKLM \"$uninstall\" \"NoModify\" 1"
    echo "  WriteRegDWORD HKLM \"$uninstall\" \"NoRepair\" 1"
    echo '  WriteRegBin HKCU "SOFTWARE\Gorbel\Vorn" "options" 4FFD'
    echo '  CreateDirectory "$SMPROGRAMS\Vorn"'
    echo '  CreateShortCut "$SMPROGRAMS\Vorn\Readme.lnk" "$INSTDIR\VornGui.txt"'
    echo '  CreateShortCut "$SMPROGRAMS\Vorn\Vorn.lnk" "$INSTDIR\VornGui.exe"'
    echo '  CreateShortCut "$SMPROGRAMS\Vorn\Uninstall Vorn.lnk" "$INSTDIR\VornGui.exe" "/u" "$INSTDIR\VornGui.exe" 1'
    echo 'SectionEnd'
}

# compare_with_nsis BUILD: in BUILD's running Wine session, NSIS installers
# (zlib, and LZMA solid) of BUILD's product files against BUILD's installer,
# unattended; prints sizes, build times, medians and ratios.
compare_with_nsis() {
    local build=$1 exe=$1/vorn-2.9-setup.exe
    echo
    echo "-- Unattended, against NSIS ($runs runs after one warm-up)"
    nsis_dir="$build/bench/nsis"
    rm -rf "$nsis_dir"
    mkdir -p "$nsis_dir/files"
    # The product files in the order this installer writes them, each with the
    # time stamp of its catalogue entry (a FILETIME of local wall-clock time).
    ordered="VornGui.exe vorn_vn.dll vorn_pak.dll VornShlx.dll VornGui.txt"
    local stamps name low high wall
    stamps=$(awk '
        /^const PayloadEntry MainProgramEntry/ { name = "VornGui.exe" }
        /^const PayloadEntry ShellExtensionEntry/ { name = "VornShlx.dll" }
        /^const PayloadEntry ReadmeEntry/ { name = "VornGui.txt" }
        /^ *\{"vn", / { name = "vorn_vn.dll" }
        /^ *\{"pak", / { name = "vorn_pak.dll" }
        name != "" && match($0, /\{\{0x[0-9a-f]+u, 0x[0-9a-f]+u\}/) {
            split(substr($0, RSTART + 2, RLENGTH - 3), part, /u, /)
            sub(/u$/, "", part[2])
            print name, part[1], part[2]
            name = ""
        }' "$build/generated/catalog.cpp")
    kilobytes=$(sed -n 's/^const DWORD InstalledKilobytes = \([0-9]*\)u;/\1/p' "$build/generated/catalog.cpp")
    product=$(sed -n 's/^VORN_PRODUCT_DIR:PATH=//p' "$build/CMakeCache.txt")
    [ -n "$product" ] || product="$build/product"
    for name in $ordered; do
        read -r low high < <(awk -v n="$name" '$1 == n {print $2, $3}' <<<"$stamps")
        [ -n "$low" ] || { echo "bench/run.sh: no time stamp for $name in $build/generated/catalog.cpp" >&2; exit 1; }
        wall=$(( (high << 32 | low) / 10000000 - 11644473600 ))
        cp "$product/$name" "$nsis_dir/files/$name"
        touch -d "$(date -u -d "@$wall" '+%Y-%m-%d %H:%M:%S')" "$nsis_dir/files/$name"  # local time in $TZ
    done
    local kind
    for kind in zlib lzma; do
        mkdir -p "$nsis_dir/$kind"
        ln -sfn ../files "$nsis_dir/$kind/files"
        if [ $kind = zlib ]; then nsis_script zlib; else nsis_script '/SOLID lzma'; fi >"$nsis_dir/$kind/vorn-nsis.nsi"
        local started=$(date +%s.%N)
        (cd "$nsis_dir/$kind" && makensis -V2 vorn-nsis.nsi >makensis.log) ||
            { cat "$nsis_dir/$kind/makensis.log" >&2; echo "bench/run.sh: makensis failed (Debian: nsis)" >&2; exit 1; }
        printf -v "nsis_${kind}_seconds" '%.1f' "$(echo "$(date +%s.%N) - $started" | bc)"
    done
    $cxx -Os -Wall -Wextra -Werror -nostdlib -mwindows -Wl,-e,_NothingMain -o "$build/bench/nothing.exe" \
        "$top/bench/nothing.cpp" -lkernel32

    silent_rows="$build/bench/silent-runs.txt"
    taskset -c 0 wine "$build/bench/walk.exe" silent "$runs" \
        nothing "$(winepath -w "$build/bench/nothing.exe")" - - \
        nsis "$(winepath -w "$nsis_dir/zlib/vorn-2.9-nsis-setup.exe")" /S 'C:\bench\nsis' \
        nsis-lzma "$(winepath -w "$nsis_dir/lzma/vorn-2.9-nsis-setup.exe")" /S 'C:\bench\nsis-lzma' \
        vorn "$(winepath -w "$exe")" /S 'C:\bench\vorn' \
        ${fast_exe:+vorn-fast "$(winepath -w "$fast_exe")" /S 'C:\bench\vorn-fast'} >"$silent_rows"

    local refused
    refused=$(awk '$1 == "silent" && $6 == "unattended" {print $5 ": did not end by itself; it showed " substr($0, index($0, "windows ") + 8)}' \
        "$silent_rows")
    printf '%-48s %10s %12s\n' "installer" "bytes" "build (s)"
    printf '%-48s %10d %12s\n' "vorn-2.9-setup.exe (zlib streams, Zopfli)" "$(stat -c %s "$exe")" "${vorn_build_seconds:--}"
    printf '%-48s %10d %12s\n' "NSIS $(makensis -VERSION), zlib" "$(stat -c %s "$nsis_dir/zlib/vorn-2.9-nsis-setup.exe")" "$nsis_zlib_seconds"
    printf '%-48s %10d %12s\n' "NSIS $(makensis -VERSION), LZMA solid" "$(stat -c %s "$nsis_dir/lzma/vorn-2.9-nsis-setup.exe")" "$nsis_lzma_seconds"
    echo "size ratios: vorn / NSIS zlib $(awk -v a="$(stat -c %s "$exe")" -v b="$(stat -c %s "$nsis_dir/zlib/vorn-2.9-nsis-setup.exe")" 'BEGIN {printf "%.2f", a / b}'), vorn / NSIS LZMA $(awk -v a="$(stat -c %s "$exe")" -v b="$(stat -c %s "$nsis_dir/lzma/vorn-2.9-nsis-setup.exe")" 'BEGIN {printf "%.2f", a / b}')"
    printf '%-48s %10s %10s %10s\n' "ms, process start -> end" median min max
    times nothing | summarise "nothing.exe (ends at once)" ms
    times nsis | summarise "NSIS zlib /S /D=C:\\bench\\nsis" ms
    times nsis-lzma | summarise "NSIS LZMA /S /D=C:\\bench\\nsis-lzma" ms
    times vorn | summarise "vorn-2.9-setup.exe /S /D=C:\\bench\\vorn" ms
    net nsis | summarise "  NSIS zlib, net of nothing.exe" ms
    net nsis-lzma | summarise "  NSIS LZMA, net of nothing.exe" ms
    net vorn | summarise "  vorn-2.9-setup.exe, net of nothing.exe" ms
    if [ -n "${fast_exe:-}" ]; then
        times vorn-fast | summarise "the same with inflate_fast" ms
        net vorn-fast | summarise "  with inflate_fast, net of nothing.exe" ms
    fi
    echo "exit codes: NSIS zlib $(codes nsis); NSIS LZMA $(codes nsis-lzma); vorn-2.9-setup.exe $(codes vorn)"
    if [ -n "$refused" ]; then
        echo "$refused"
        echo "(no ratio: an installer that waits for an answer has no unattended time)"
    else
        local raw_ratio net_ratio verdict lzma_ratio
        raw_ratio=$(awk -v v="$(times vorn | median)" -v n="$(times nsis | median)" 'BEGIN {printf "%.2f", v / n}')
        net_ratio=$(awk -v v="$(net vorn | median)" -v n="$(net nsis | median)" 'BEGIN {printf "%.2f", v / n}')
        lzma_ratio=$(awk -v v="$(net vorn | median)" -v n="$(net nsis-lzma | median)" 'BEGIN {printf "%.2f", v / n}')
        verdict=$(awk -v r="$net_ratio" 'BEGIN {print (r <= 0.8) ? "met" : "not met"}')
        echo "ratio vorn-2.9-setup.exe / NSIS zlib: $net_ratio net ($raw_ratio with the process start and end); goal at most 0.80 net: $verdict"
        echo "ratio vorn-2.9-setup.exe / NSIS LZMA: $lzma_ratio net"
    fi
    local same offsets file
    for name in nsis nsis-lzma vorn; do
        installed="$WINEPREFIX/drive_c/bench/$name"
        same=0
        offsets=""
        for file in $ordered; do
            cmp -s "$installed/$file" "$nsis_dir/files/$file" && same=$((same + 1))
            if [ -f "$installed/$file" ]; then
                offsets+=" $(( $(stat -c %Y "$installed/$file") - $(stat -c %Y "$nsis_dir/files/$file") ))"
            else
                offsets+=" -"
            fi
        done
        echo "C:\\bench\\$name after the last run: $same of 5 product files byte for byte; time stamps less the" \
            "product files' (s):$offsets"
    done
    echo "(a time stamp stored as local time is converted with the time zone's offset of the day it is installed on)"
    echo "(each row: $silent_rows; NSIS's scripts: $nsis_dir/{zlib,lzma}/vorn-nsis.nsi)"
}

# times NAME: the ms of NAME's runs; net NAME: the same less nothing.exe's ms in the same run
times() { awk -v n="$1" '$1 == "silent" && $3 > 0 && $5 == n && $6 == "ms" {print $7}' "$silent_rows"; }
net() {
    awk -v n="$1" '
        FNR == NR { if ($1 == "silent" && $5 == "nothing" && $6 == "ms") base[$3] = $7; next }
        $1 == "silent" && $3 > 0 && $5 == n && $6 == "ms" && ($3 in base) {print $7 - base[$3]}' \
        "$silent_rows" "$silent_rows"
}
median() { sort -n | awk '{ a[++n] = $1 } END { if (n) print (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }'; }
codes() {
    awk -v n="$1" '$1 == "silent" && $3 > 0 && $5 == n && $6 == "ms" {c[$9]++} END {for (k in c) {printf "%s%s x%d", s, k, c[k]; s = ", "}}' \
        "$silent_rows"
}

fast_exe=
[ "$real" = 1 ] && fast_exe="$build-fast/vorn-2.9-setup.exe"
compare_with_nsis "$build"
session_down
trap - EXIT

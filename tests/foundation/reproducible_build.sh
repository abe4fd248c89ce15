#!/bin/sh
# Configures and builds the product (tests off) twice, each time in a new
# build directory, and compares the installers byte for byte, and their winget
# manifests; then compares the installers with the installer of the build
# tree that runs this test.
#   reproducible_build.sh SOURCE_DIR WORK_DIR REFERENCE_EXE [CMAKE_ARGS...]
set -eu
source_dir=$1
work=$2
reference=$3
shift 3

rm -rf "$work"
mkdir -p "$work"
for tree in a b; do
    echo "building the product in $work/$tree"
    if ! cmake -S "$source_dir" -B "$work/$tree" -DVORN_TESTS=OFF "$@" >"$work/$tree.log" 2>&1 ||
        ! cmake --build "$work/$tree" -j2 >>"$work/$tree.log" 2>&1; then
        tail -n 40 "$work/$tree.log" >&2
        echo "FAIL: the build in $work/$tree failed" >&2
        exit 1
    fi
done

exe=vorn-2.9-setup.exe
status=0
cmp "$work/a/$exe" "$work/b/$exe" || { echo "FAIL: two builds of the same sources differ" >&2; status=1; }
cmp "$work/a/$exe" "$reference" || { echo "FAIL: a fresh build differs from $reference" >&2; status=1; }
# The winget manifest names the installer by its hash: the same in both.
manifest=winget/Gorbel.Vorn.installer.yaml
cmp "$work/a/$manifest" "$work/b/$manifest" || { echo "FAIL: the two builds' winget manifests differ" >&2; status=1; }
sha256sum "$work/a/$exe" "$work/b/$exe" "$reference"
if [ $status -eq 0 ]; then
    rm -rf "$work"
fi
exit $status

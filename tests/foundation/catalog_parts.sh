#!/bin/sh
# A product file of several megabyte parts, which the catalogue tool
# compresses apart and joins: the joined stream must inflate to exactly the
# file, checked here by Python's zlib as well as by the tool itself, and the
# joins (empty stored blocks) must be there.
#   catalog_parts.sh MKCATALOG PRODUCT_DIR WORK_DIR
set -eu
mkcatalog=$1
product=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
# About 2 MB of text that repeats nothing for long: three parts, two joins.
seq 1 80000 | awk '{print ($1 * 7919) % 100003, "vorn line", $1, ($1 * 31) % 977}' >"$work/VornGui.exe"
if ! "$mkcatalog" "$work/catalog.cpp" "$work/VornGui.exe" "$product/VornShlx.dll" "$product/VornGui.txt" \
    "$product/vorn_vn.dll" "$product/vorn_pak.dll"; then
    echo "FAIL: the catalogue tool refused a file of several parts" >&2
    exit 1
fi
python3 - "$work/VornGui.exe" "$work/catalog.stream0.z" <<'PY'
import sys, zlib
data = open(sys.argv[1], 'rb').read()
stream = open(sys.argv[2], 'rb').read()
if zlib.decompress(stream) != data:
    sys.exit("FAIL: the joined stream does not inflate to the file")
joins = stream.count(b'\x00\x00\xff\xff')
print(f"{len(data)} bytes in {len(stream)} bytes of stream; empty stored blocks: {joins}")
if joins < 2:
    sys.exit("FAIL: fewer than two joins in a file of three parts")
PY
rm -rf "$work"

#!/bin/sh
# Passes when the PE file imports from the allowed DLLs only (names compared
# without regard to case), and from at least one of them.
#   check_imports.sh OBJDUMP FILE.exe DLL...
set -eu
objdump=$1
file=$2
shift 2
allowed=$(printf '%s\n' "$@" | tr 'A-Z' 'a-z')

imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr -d '\r' | tr 'A-Z' 'a-z' | sort -u)
echo "imports of $file:"
echo "$imports" | sed 's/^/  /'
if [ -z "$imports" ]; then
    echo "FAIL: no import table found" >&2
    exit 1
fi
bad=0
for dll in $imports; do
    if ! printf '%s\n' "$allowed" | grep -qxF "$dll"; then
        echo "FAIL: imports from $dll, which is not one of: $(echo $allowed)" >&2
        bad=1
    fi
done
exit $bad

#!/usr/bin/env bash
# The catalogue tool refuses product files that break the payload's rules,
# naming the file and the rule, and writes no catalogue for them.
#   catalog_refusals.sh MKCATALOG PRODUCT_DIR
set -u
mkcatalog=$1
product=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=(VornGui.exe VornShlx.dll VornGui.txt vorn_vn.dll vorn_pak.dll)
failures=0

# Runs the tool on the product files, with `broken` in place of `name`, and
# expects a refusal that names it and says `rule`.
expect_refusal() {
  local what=$1 name=$2 broken=$3 rule=$4
  local args=() n
  for n in "${names[@]}"; do
    if [ "$n" = "$name" ]; then args+=("$broken"); else args+=("$product/$n"); fi
  done
  rm -f "$work/catalog.cpp"
  local output status
  output=$("$mkcatalog" "$work/catalog.cpp" "${args[@]}" 2>&1)
  status=$?
  if [ $status -eq 0 ] || [[ "$output" != *"$broken"* ]] || [[ "$output" != *"$rule"* ]] ||
     [ -e "$work/catalog.cpp" ]; then
    echo "FAIL: $what: exit $status, output: $output"
    failures=$((failures + 1))
  else
    echo "ok: $what: $output"
  fi
}

: > "$work/empty.dll"
expect_refusal "an empty shell extension" VornShlx.dll "$work/empty.dll" "must hold at least one byte"
expect_refusal "a missing readme" VornGui.txt "$work/missing.txt" "is not a file; every product file must be present"
mkdir "$work/folder.exe"
expect_refusal "a directory for the main program" VornGui.exe "$work/folder.exe" "is not a file"

# The same tool accepts the real files, so the refusals above are the rules'.
if ! "$mkcatalog" "$work/catalog.cpp" "${names[@]/#/$product/}" || [ ! -s "$work/catalog.cpp" ]; then
  echo "FAIL: the product files themselves were refused"
  failures=$((failures + 1))
fi
exit $((failures > 0))

#!/bin/bash
# Refuses an include that points up a layer or sideways between fileout and
# integration, and an include cycle between the files of the product. The
# layers and what each may use are those of cmake/layers.txt:
#   base <- payload <- fileout, integration <- installer
# (resources/ holds the installer's resource ids and belongs to it).
#   check_layers.sh ROOT [TABLE]
# Every text file of a layer's folder is read, whatever its name ends in
# (.h, .hpp, .inl, .cpp, .rc, ...). An include is followed as the compiler
# would: "x" from the file's own directory first, then from ROOT; <x> from
# ROOT; a macro through its #define; "../" taken away; a bare name found in
# the file's own folder, else in the layer folder that holds it. An include
# that leaves ROOT, or a macro that cannot be followed, is refused too.
# Prints one FAIL line for each offence and exits 1; 0 when there is none.
# A tree in which no layer file has an include is refused too.
set -euo pipefail
root=$1
table=${2:-$(dirname "$(readlink -f "$0")")/../../cmake/layers.txt}
[ -f "$table" ] || { echo "no layer table $table" >&2; exit 2; }
cd "$root"

# The folders each folder may include from, itself first.
declare -A allowed=()
layers=""
while read -r line; do
    case $line in '#'* | '') continue ;; esac
    folder=${line%%:*}
    read -ra below <<<"${line#*:}"
    allowed[$folder]="$folder${below[*]:+ ${below[*]}}"
    layers="$layers $folder"
done <"$table"

is_layer() { [ -n "${allowed[$1]+set}" ]; }

# "a/b/../c" as "a/c", lexically; prints nothing when the path leaves ROOT.
normal() {
    local part out=()
    local IFS=/
    for part in $1; do
        case $part in
            '' | .) ;;
            ..) [ ${#out[@]} -gt 0 ] || return 0; unset 'out[${#out[@]}-1]' ;;
            *) out+=("$part") ;;
        esac
    done
    echo "${out[*]}"
}

# The files of the layer folders that hold an include. The sample product
# files in payload/product/ are programs of their own, outside the layers.
files=()
for folder in $layers; do
    [ -d "$folder" ] || continue
    while IFS= read -r file; do
        files+=("$file")
    done < <(find "$folder" -path payload/product -prune -o -type f -print | sort |
             xargs -r grep -lIE '^[[:space:]]*#[[:space:]]*include' || true)
done

# A tree without them (a wrong ROOT, the folders moved) would pass with
# nothing checked.
if [ ${#files[@]} -eq 0 ]; then
    echo "FAIL: no file of a layer folder under $root has an include: nothing to check" >&2
    exit 1
fi

# The value of macro $1 as an include operand ("x" or <x>): from a #define in
# file $2 first, then in any file of the layers.
macro_value() {
    local pattern="^[[:space:]]*#[[:space:]]*define[[:space:]]+$1[[:space:]]+([\"<][^\">]*[\">])"
    local value
    value=$(sed -nE "s/$pattern.*/\\1/p" "$2" | head -n1)
    if [ -z "$value" ] && [ ${#files[@]} -gt 0 ]; then
        value=$(sed -nE "s/$pattern.*/\\1/p" "${files[@]}" | head -n1)
    fi
    echo "$value"
}

# Where the include of operand $2 in file $1 leads, as paths from ROOT, one a
# line: none for a header of the system or a library, "!" when it leaves
# ROOT, and every layer file of that name for a bare name that is not in the
# file's own directory (which of them an include root would reach is the
# caller's question).
resolve() {
    local file=$1 operand=$2 name form directory candidate
    directory=$(dirname "$file")
    form=${operand:0:1}
    name=${operand:1:${#operand}-2}
    case /$name/ in
        */../*)
            # Up from the file's own directory, or from ROOT for <...>.
            if [ "$form" = '"' ]; then candidate=$(normal "$directory/$name"); else candidate=$(normal "$name"); fi
            if [ -n "$candidate" ] && is_layer "${candidate%%/*}"; then echo "$candidate"; else echo "!"; fi
            ;;
        /*/*/)
            if [ "$form" = '"' ] && [ -f "$directory/$name" ]; then echo "$directory/$name"; return; fi
            candidate=$(normal "$name")
            # A first part that is no layer names a library's header (<sys/types.h>).
            if is_layer "${candidate%%/*}"; then echo "$candidate"; fi
            ;;
        *)
            if [ "$form" = '"' ] && [ -f "$directory/$name" ]; then echo "$directory/$name"; return; fi
            for folder in $layers; do
                [ -d "$folder" ] && find "$folder" -type f -name "$name" | sort
            done
            ;;
    esac
}

bad=0
edges=$(mktemp)
trap 'rm -f "$edges" "$edges.loops"' EXIT
for file in "${files[@]}"; do
    folder=${file%%/*}
    while IFS= read -r operand; do
        spelling=$operand
        case $operand in
            \"*\" | \<*\>) ;;
            *)
                macro=${operand%%[!A-Za-z0-9_]*}
                value=""
                [ -n "$macro" ] && value=$(macro_value "$macro" "$file")
                if [ -z "$value" ]; then
                    echo "FAIL: $file includes through $operand, which the check cannot follow to a #define" >&2
                    bad=1
                    continue
                fi
                operand=$value
                ;;
        esac
        # Of several files of a bare name, one the folder may use if there is one.
        target=""
        while IFS= read -r candidate; do
            [ -n "$target" ] || target=$candidate
            case " ${allowed[$folder]} " in *" ${candidate%%/*} "*) target=$candidate; break ;; esac
        done < <(resolve "$file" "$operand")
        if [ "$target" = "!" ]; then
            echo "FAIL: $file includes ${spelling//\"/}, which leaves the product's folders" >&2
            bad=1
            continue
        fi
        [ -n "$target" ] || continue
        shown=$spelling
        [ "$spelling" = "\"$target\"" ] || shown="$spelling ($target)"
        target_folder=${target%%/*}
        case " ${allowed[$folder]} " in
            *" $target_folder "*) ;;
            *)
                echo "FAIL: $file includes ${shown//\"/}: $folder may use only ${allowed[$folder]}" >&2
                bad=1
                ;;
        esac
        # A unit is a source file and its header: writer.cpp and writer.h.
        echo "${file%.*} ${target%.*}" >>"$edges"
    done < <(sed -nE -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]*"|<[^>]*>).*/\1/p' \
                     -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+([A-Za-z_][A-Za-z0-9_]*).*/\1/p' "$file")
done

# tsort reports a loop for every cycle among the units.
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
    echo "FAIL: the includes go round in a cycle through:" >&2
    sed -n 's/^tsort: //p' "$edges.loops" | grep -v 'input contains a loop' | sed 's/^/  /' >&2
    bad=1
fi
[ $bad -eq 0 ] && echo "every include of ${#files[@]} files points down a layer, and none goes round in a cycle"
exit $bad

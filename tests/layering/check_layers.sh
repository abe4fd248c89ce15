#!/bin/sh
# Refuses an include that points up a layer or sideways between fileout and
# integration, and an include cycle between the files of the product:
#   base <- payload <- fileout, integration <- installer
# (resources/ holds the installer's resource ids and belongs to it).
#   check_layers.sh ROOT
# Prints one FAIL line for each offence and exits 1; 0 when there is none.
set -eu
root=$1
cd "$root"

# The folders each folder may include from, itself included.
allowed() {
    case $1 in
        base) echo "base" ;;
        payload) echo "base payload" ;;
        fileout) echo "base payload fileout" ;;
        integration) echo "base payload integration" ;;
        installer | resources) echo "base payload fileout integration installer resources" ;;
    esac
}
layers="base payload fileout integration installer resources"

bad=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for folder in $layers; do
    [ -d "$folder" ] || continue
    for file in $(find "$folder" -path "$folder/product" -prune -o -type f \
                  \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' \) -print | sort); do
        for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            target=${included%%/*}
            [ "$target" != "$included" ] || continue  # a file of the same folder, by its bare name
            case " $layers " in *" $target "*) ;; *) continue ;; esac
            case " $(allowed "$folder") " in
                *" $target "*) ;;
                *)
                    echo "FAIL: $file includes $included: $folder may use only $(allowed "$folder")" >&2
                    bad=1
                    ;;
            esac
            # A unit is a source file and its header: writer.cpp and writer.h.
            echo "${file%.*} ${included%.*}" >>"$edges"
        done
    done
done

# tsort reports a loop for every cycle among the units.
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
    echo "FAIL: the includes go round in a cycle through:" >&2
    sed -n 's/^tsort: //p' "$edges.loops" | grep -v 'input contains a loop' | sed 's/^/  /' >&2
    bad=1
fi
rm -f "$edges.loops"
[ $bad -eq 0 ] && echo "every include points down a layer, and none goes round in a cycle"
exit $bad

#!/bin/sh
# Symbolic links of the host, which a Windows program under Wine cannot make
# (CreateSymbolicLinkA succeeds there without making one) and which Wine
# follows without showing a reparse point: the only way a name reached
# through Z:\ can lead out of its folder under Wine.
#   host_links.sh up DIR     makes, afresh:
#                              DIR/Vorn/vorn_vn.dll -> ../elsewhere/vorn_vn.dll
#                              DIR/Vorn/VornGui.txt -> ../elsewhere/VornGui.txt
#                              DIR/linked-folder    -> real   (a folder that is itself a link)
#                            the files in DIR/elsewhere are the test's to write
#   host_links.sh down DIR   removes DIR
set -u
if [ $# -ne 2 ]; then
    echo "usage: host_links.sh up|down DIR" >&2
    exit 2
fi
dir=$2
rm -rf "$dir" || exit 1
case $1 in
up)
    mkdir -p "$dir/Vorn" "$dir/elsewhere" "$dir/real" &&
        ln -s ../elsewhere/vorn_vn.dll "$dir/Vorn/vorn_vn.dll" &&
        ln -s ../elsewhere/VornGui.txt "$dir/Vorn/VornGui.txt" &&
        ln -s real "$dir/linked-folder"
    ;;
down) ;;
*)
    echo "usage: host_links.sh up|down DIR" >&2
    exit 2
    ;;
esac

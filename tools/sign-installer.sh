#!/bin/sh
# Signs the installer with Authenticode, writing the signed copy beside it and
# leaving the unsigned file as it was.
#   sign-installer.sh OSSLSIGNCODE PKCS12 UNSIGNED SIGNED [TIMESTAMP_URL]
# The PKCS#12 file's password comes from the environment variable
# VORN_SIGN_PASSWORD. It never appears on a command line (which the build log
# and ps show): it goes to osslsigncode through a file that only this user can
# read, in a directory removed on exit.
set -eu
osslsigncode=$1
pkcs12=$2
unsigned=$3
signed=$4
timestamp_url=${5:-}

if [ -z "${VORN_SIGN_PASSWORD+set}" ]; then
    echo "sign-installer.sh: set VORN_SIGN_PASSWORD to the password of $pkcs12 (empty for none)" >&2
    exit 1
fi

private=$(umask 077 && mktemp -d)
trap 'rm -rf "$private"' EXIT
trap 'exit 1' HUP INT TERM

set -- sign -pkcs12 "$pkcs12" -h sha256 -n "Vorn 2.9 Setup"
# osslsigncode refuses an empty password file; without one it opens a
# PKCS#12 file that has no password.
if [ -n "$VORN_SIGN_PASSWORD" ]; then
    (umask 077 && printf '%s' "$VORN_SIGN_PASSWORD" >"$private/password")
    set -- "$@" -readpass "$private/password"
fi
if [ -n "$timestamp_url" ]; then
    set -- "$@" -ts "$timestamp_url"
fi
rm -f "$signed.part"
"$osslsigncode" "$@" -in "$unsigned" -out "$signed.part" >"$private/log" 2>&1 || {
    cat "$private/log" >&2
    rm -f "$signed.part"
    echo "sign-installer.sh: signing $unsigned failed" >&2
    exit 1
}
chmod 755 "$signed.part"
mv -f "$signed.part" "$signed"

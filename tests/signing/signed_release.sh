#!/bin/sh
# A signed release built the way a vendor builds one, with a throw-away
# certificate made here:
#   signed_release.sh SOURCE_DIR WORK_DIR REFERENCE_EXE CATALOG_CPP [CMAKE_ARGS...]
# 1. openssl makes a certificate authority and a code-signing certificate
#    from it, and puts the certificate, the chain and the key into a PKCS#12
#    file with a password.
# 2. The product is configured with VORN_SIGN=ON and built in WORK_DIR/build,
#    with the password in VORN_SIGN_PASSWORD and osslsigncode behind a wrapper
#    that records every command line it is given.
# 3. Checks: the unsigned installer is the same as REFERENCE_EXE; the password
#    is on no recorded command line and not in the build log; osslsigncode
#    verify accepts the signed installer against the test authority; one byte
#    flipped inside a compressed stream (the first, whose file lies beside
#    CATALOG_CPP) makes verify fail with a digest MISMATCH.
# WORK_DIR/build/vorn-2.9-setup-signed.exe stays for the installation test.
set -eu
source_dir=$1
work=$2
reference=$3
catalog=$4
shift 4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/pki"
pki=$work/pki
password="vorn-test-$$-$(date +%s)"

echo "== a throw-away certificate authority and code-signing certificate"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/ca.key" -out "$pki/ca.pem" -days 2 \
    -subj "/CN=Vorn test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>"$pki/log" ||
    { cat "$pki/log" >&2; fail "openssl could not make the authority"; }
openssl req -newkey rsa:2048 -nodes -keyout "$pki/signer.key" -out "$pki/signer.csr" \
    -subj "/CN=Vorn test signer" 2>"$pki/log" ||
    { cat "$pki/log" >&2; fail "openssl could not make the signer's request"; }
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$pki/signer.ext"
openssl x509 -req -in "$pki/signer.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial -days 2 \
    -extfile "$pki/signer.ext" -out "$pki/signer.pem" 2>"$pki/log" ||
    { cat "$pki/log" >&2; fail "openssl could not sign the signer's certificate"; }
# The password reaches openssl through its environment, as it reaches the build.
VORN_TEST_P12_PASSWORD=$password openssl pkcs12 -export -inkey "$pki/signer.key" -in "$pki/signer.pem" \
    -certfile "$pki/ca.pem" -passout env:VORN_TEST_P12_PASSWORD -out "$pki/vendor.p12" ||
    fail "openssl could not write the PKCS#12 file"

# osslsigncode behind a wrapper that records its command line, as ps shows it.
real_osslsigncode=$(command -v osslsigncode) || fail "osslsigncode not found (Debian: osslsigncode)"
cat >"$work/osslsigncode" <<WRAPPER
#!/bin/sh
printf '%s\n' "\$*" >>"$work/command-lines"
exec "$real_osslsigncode" "\$@"
WRAPPER
chmod +x "$work/osslsigncode"

echo "== building with VORN_SIGN=ON in $work/build"
build=$work/build
if ! cmake -S "$source_dir" -B "$build" -DVORN_TESTS=OFF -DVORN_SIGN=ON \
        -DVORN_SIGN_PKCS12="$pki/vendor.p12" -DVORN_OSSLSIGNCODE="$work/osslsigncode" "$@" >"$work/build.log" 2>&1 ||
    ! VORN_SIGN_PASSWORD=$password VERBOSE=1 cmake --build "$build" -j2 >>"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    fail "the signed build failed"
fi
unsigned=$build/vorn-2.9-setup.exe
signed=$build/vorn-2.9-setup-signed.exe
[ -f "$signed" ] || fail "no $signed"

status=0
cmp "$unsigned" "$reference" || { echo "FAIL: the unsigned installer of the signed build differs from $reference" >&2; status=1; }
[ -s "$work/command-lines" ] || { echo "FAIL: the wrapper recorded no osslsigncode command line" >&2; status=1; }
if grep -F -e "$password" "$work/command-lines" "$work/build.log"; then
    echo "FAIL: the password shows on a command line or in the build log" >&2
    status=1
fi

echo "== osslsigncode verify, as signed"
if ! "$real_osslsigncode" verify -CAfile "$pki/ca.pem" -in "$signed" >"$work/verify.log" 2>&1; then
    cat "$work/verify.log" >&2
    echo "FAIL: osslsigncode verify refuses the signed installer" >&2
    status=1
fi
grep -F "Vorn test signer" "$work/verify.log" >/dev/null ||
    { echo "FAIL: the signature does not name the test signer" >&2; status=1; }

echo "== osslsigncode verify, one byte of a compressed stream flipped"
# The first 24 bytes of the first stream, from the file beside the catalogue
# that the build includes.
stream="${catalog%.cpp}.stream0.z"
[ -s "$stream" ] || fail "no stream file $stream beside the catalogue"
pattern=$(od -An -tx1 -N24 "$stream" | awk '{ for (i = 1; i <= NF; i++) printf "\\x%s", $i }')
offset=$(LC_ALL=C grep -obUaP "$pattern" "$signed" | head -n 1 | cut -d: -f1)
[ -n "$offset" ] || fail "the first compressed stream is not in $signed"
flipped=$work/flipped.exe
cp "$signed" "$flipped"
at=$((offset + 16))
byte=$(od -An -tu1 -j "$at" -N 1 "$signed" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$flipped" bs=1 seek="$at" conv=notrunc 2>/dev/null
[ "$(cmp -l "$signed" "$flipped" | wc -l)" -eq 1 ] || fail "the copy differs in other than one byte"
# Refused for the right reason: the digest of the file no longer matches
# the signed one. Any other failure (a signature that cannot be read, a
# chain that does not verify) would say nothing about the flipped byte.
if "$real_osslsigncode" verify -CAfile "$pki/ca.pem" -in "$flipped" >"$work/verify-flipped.log" 2>&1; then
    cat "$work/verify-flipped.log" >&2
    echo "FAIL: osslsigncode verify accepts the installer with byte $at of a stream flipped" >&2
    status=1
elif ! grep -q "MISMATCH" "$work/verify-flipped.log"; then
    cat "$work/verify-flipped.log" >&2
    echo "FAIL: osslsigncode verify refuses the installer with byte $at flipped, but finds no digest MISMATCH" >&2
    status=1
fi
grep -i "mismatch\|failed" "$work/verify-flipped.log" | head -n 3

exit $status

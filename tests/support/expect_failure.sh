#!/bin/sh
# Runs a check on an input it must refuse, for a control test: passes only
# when the check exits with CODE and its output (stdout and stderr) holds
# MESSAGE, a fixed string. A check that printed its refusal but exited 0, or
# exited CODE for another reason (no such file, a usage error), fails the
# control.
#   expect_failure.sh CODE MESSAGE COMMAND [ARGUMENT...]
set -u
if [ $# -lt 3 ]; then
    echo "usage: expect_failure.sh CODE MESSAGE COMMAND [ARGUMENT...]" >&2
    exit 2
fi
code=$1
message=$2
shift 2

output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$code" ]; then
    echo "control FAILED: the check exited with $status, not $code" >&2
    exit 1
fi
if ! printf '%s\n' "$output" | grep -qF -- "$message"; then
    echo "control FAILED: the check's output does not say: $message" >&2
    exit 1
fi
echo "control passed: the check exited with $code and said: $message"

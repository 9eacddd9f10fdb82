#!/usr/bin/env bash
# Each program, asked for --help (after a command too), prints its usage on standard output and
# ends with status 0; a wrong option still ends with status 2 and the usage on standard error.
# Arguments: lines of "PROGRAM [ARGUMENTS...]" to ask, the first word a path.
set -uo pipefail
failed=0
for line in "$@"; do
  read -r -a words <<<"$line"
  out=$("${words[@]}" 2>/dev/null </dev/null)
  status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^usage: ' <<<"$out"; then
    echo "FAILED: ${line##*/} ended with $status and printed: ${out:-nothing}"
    failed=1
  fi
done
# A wrong option is still an error.
wrong=$("${1%% *}" --no-such-option 2>&1 >/dev/null </dev/null)
status=$?
if [ "$status" -ne 2 ] || ! grep -q 'usage: ' <<<"$wrong"; then
  echo "FAILED: ${1%% *} --no-such-option ended with $status and said: ${wrong:-nothing}"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "every program printed its usage"
exit "$failed"

#!/usr/bin/env bash
# The layer check on a small tree (fixture/src) in which every rule is broken
# once, next to includes each rule allows: it must fail and name exactly the
# bad includes, file and line (expected.txt).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/check_layers.sh
cd "$here/fixture" || exit 2
output=$(bash "$check" src 2>/dev/null)
status=$?
if [ "$status" -ne 1 ]; then
  echo "the check exited with $status on the fixture; 1 expected"
  exit 1
fi
if ! diff -u "$here/expected.txt" <(printf '%s\n' "$output"); then
  echo "the check did not report exactly the bad includes of the fixture"
  exit 1
fi
echo "the check names every bad include of the fixture, and only those"

#!/usr/bin/env bash
# validate_test.sh TOOL FILE: the desktop entry or the metainfo passes its
# validator; skipped (77) when the validator is not installed.
set -uo pipefail
tool=$1 file=$2
case "$tool" in
  desktop-file-validate) command=(desktop-file-validate "$file") package=desktop-file-utils ;;
  appstreamcli) command=(appstreamcli validate --no-net "$file") package=appstream ;;
  *) echo "unknown validator $tool"; exit 2 ;;
esac
if ! command -v "$tool" >/dev/null; then
  echo "skipped: $tool is not installed (Debian's $package; ./test.sh installs it)"
  exit 77
fi
"${command[@]}"

#!/usr/bin/env bash
# man_options_test.sh PROGRAM PAGE: every long option PROGRAM --help lists
# has an entry of its own in the manual page PAGE (a .TP tag), and the page
# names no option that --help does not list; the same for the exit codes
# under EXIT STATUS; then the page renders without a warning (when man is
# here).
set -uo pipefail
program=$1 page=$2
name=$(basename "$program")

help_options=$("$program" --help | grep -oE '^  (-[A-Za-z], )?--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z][a-z0-9-]*' |
               sort -u)
[ -n "$help_options" ] || { echo "$name --help lists no option"; exit 1; }
# In roff a dash is written \-.
long_options() { sed 's/\\-/-/g' | grep -oE -- '(^|[^a-z0-9-])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z].*' | sort -u; }
entries=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" | long_options)
page_options=$(long_options < "$page")

failed=0
for option in $(comm -23 <(echo "$help_options") <(echo "$entries")); do
  echo "$name --help lists $option, but the manual page $page has no entry for it (a .TP tag naming it)"
  failed=1
done
for option in $(comm -13 <(echo "$help_options") <(echo "$page_options")); do
  echo "the manual page $page names $option, but $name --help does not list it"
  failed=1
done

# Every exit code --help tells of has an entry under EXIT STATUS, and no other.
help_codes=$("$program" --help | sed -n '/^Exit codes:/,$p' | grep -oE '^  [0-9]+(, [0-9]+)*' | grep -oE '[0-9]+' |
             sort -u)
page_codes=$(awk '/^\.SH/ { in_status = /EXIT STATUS/ } in_status && tag { print; tag = 0 } in_status && /^\.TP/ { tag = 1 }' \
               "$page" | grep -oE '[0-9]+' | sort -u)
for code in $(comm -23 <(echo "$help_codes") <(echo "$page_codes")); do
  echo "$name --help tells of exit code $code, but the EXIT STATUS of $page has no entry for it"
  failed=1
done
for code in $(comm -13 <(echo "$help_codes") <(echo "$page_codes")); do
  echo "the EXIT STATUS of $page has exit code $code, but $name --help does not tell of it"
  failed=1
done

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "the manual page $page renders with warnings:"
    echo "$warnings"
    failed=1
  fi
fi
exit $failed

#!/usr/bin/env bash
# Checks that every folder of the source tree includes only the folders below
# it, and that the core stays free of Qt.
#   scripts/check_layers.sh [SOURCE_FOLDER]     (default: src next to this script)
# Prints "file:line: ..." for every include that breaks a rule and exits 1;
# exits 0 when there is none.
set -euo pipefail
export LC_ALL=C

root=${1:-"$(dirname "$0")/../src"}
root=${root%/}

# The layers, from the bottom up. A folder may include its own headers and
# those of the folders listed after it; "qt" says whether it may include Qt.
# A file in a folder not named here belongs to its nearest named parent
# (src/ui/widgets is ui).
layer_table='
platform   core  -
format     core  -
model      core  platform format
image      core  model platform format
heightmap  core  model platform format
posting    core  model platform format
preview    core  model platform format
simulation core  heightmap posting model platform format
image/qt   qt    image model platform format
batch      qt    image/qt image simulation heightmap posting preview model platform format
ui         qt    image/qt image simulation heightmap posting preview model platform format
'

declare -A may_include uses_qt
folders=()
while read -r folder qt below; do
  [ -n "$folder" ] || continue
  folders+=("$folder")
  uses_qt[$folder]=$qt
  [ "$below" = - ] && below=""
  may_include[$folder]=" $folder $below "
done <<<"$layer_table"

# The table folder a path (relative to the root, without the file name)
# belongs to; empty when none.
owner_of() {
  local path=$1 best='' folder
  for folder in "${folders[@]}"; do
    if [ "$path" = "$folder" ] || [ "${path#"$folder"/}" != "$path" ]; then
      [ ${#folder} -gt ${#best} ] && best=$folder
    fi
  done
  printf '%s' "$best"
}

if [ ! -d "$root" ]; then
  echo "check_layers: no folder $root" >&2
  exit 2
fi

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  dir=$(dirname "$rel")
  [ "$dir" = . ] && dir=''
  owner=$(owner_of "$dir")
  if [ -z "$owner" ]; then
    fault "$file:1: the folder '${dir:-.}' is in no layer"
    continue
  fi
  # Every line "#include ...", with its number.
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $header != */* ]] && [ -e "$(dirname "$file")/$header" ]; then
        target=$owner  # next to the file
      elif [[ $header == ../* || $header == ./* || $header == */../* ]]; then
        fault "$file:$line: $owner includes \"$header\" by a relative path; name it from the source root"
        continue
      else
        target=$(owner_of "$(dirname "$header")")
      fi
      if [ -z "$target" ]; then
        fault "$file:$line: $owner includes \"$header\", which is in no layer"
      elif [[ ${may_include[$owner]} != *" $target "* ]]; then
        fault "$file:$line: $owner may not include \"$header\" ($target)"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[^\>]*)\> ]]; then
      if [ "${uses_qt[$owner]}" != qt ]; then
        fault "$file:$line: $owner is Qt-free and may not include <${BASH_REMATCH[1]}>"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+/[^\>]*)\> ]] &&
         [ -n "$(owner_of "$(dirname "${BASH_REMATCH[1]}")")" ]; then
      fault "$file:$line: $owner includes <${BASH_REMATCH[1]}>; name the headers of src/ in quotes"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$root" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) \
           -print0 | sort -z)

if [ "$faults" -gt 0 ]; then
  echo "check_layers: $faults include(s) break the layers" >&2
  exit 1
fi
echo "check_layers: every include of $root keeps to the layers"

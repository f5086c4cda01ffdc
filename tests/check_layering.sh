#!/usr/bin/env bash
# Fails when an #include under src/ breaks the folder graph below, and names the file, the line
# and the include. Unit tests (*_test.cpp) stand outside the graph: they may include what they
# test and the support under tests/. Every other file includes only its own folder and the
# folders (or single headers) its line allows; nothing under src/ includes from tests/.
set -u

# The allowed graph, written once: folder, then what it may include besides itself. An entry
# with a slash is one header of another folder. `main` is src/main.cpp, the program's entry.
graph='
base:
platform: base
console: base platform
logsearch: base platform
fileio: base platform logsearch
probe: base fileio
screens: base console
check: base console fileio probe app/run_state.h
editor: base console fileio probe screens app/run_state.h
app: base platform console fileio probe screens check editor
main: base app
'

root=${1:-"$(dirname "$0")/.."}
cd "$root/src" || exit 1

declare -A allowed
while read -r folder rest; do
  [ -n "$folder" ] && allowed[${folder%:}]=" $rest "
done <<<"$graph"

broken=0
while IFS= read -r -d '' file; do
  case $file in
    *_test.cpp) continue ;;
    main.cpp) folder=main ;;
    */*) folder=${file%%/*} ;;
    *) folder= ;;
  esac
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "src/$file: folder '$folder' is not in the layering graph (tests/check_layering.sh)"
    broken=1
    continue
  fi
  line=0
  while IFS= read -r text; do
    line=$((line + 1))
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    target=${BASH_REMATCH[1]}
    to=${target%%/*}
    if [ "$to" = "$target" ] || [ ! -e "$target" ]; then
      echo "src/$file:$line: includes \"$target\", which is not a header under src/"
      broken=1
    elif [ "$to" != "$folder" ] && [[ ${allowed[$folder]} != *" $to "* ]] &&
      [[ ${allowed[$folder]} != *" $target "* ]]; then
      others=$(echo ${allowed[$folder]})
      echo "src/$file:$line: includes \"$target\": $folder may include ${others:-nothing} besides itself"
      broken=1
    fi
  done <"$file"
done < <(find . -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0' | sort -z)

if [ $broken -ne 0 ]; then
  echo "layering check failed: see the graph in tests/check_layering.sh"
  exit 1
fi
echo "layering check: every include under src/ keeps to the folder graph"

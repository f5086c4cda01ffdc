#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as clang-format (with the tree's .clang-format) would
# write it, and names the files. In a git checkout the files are the tracked ones; elsewhere those
# under src, tests, bench and fuzz.
#
# Releases of clang-format lay out some constructs differently, so only release 14, the one the
# tree is formatted with, is used: CLANG_FORMAT may name it. Without it the check is skipped
# (exit status 77).
set -u

root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 1
root=$(pwd -P)

formatter=${CLANG_FORMAT:-}
if [ -z "$formatter" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 &&
      "$candidate" --version 2>/dev/null | grep -q 'version 14\.'; then
      formatter=$candidate
      break
    fi
  done
fi
if [ -z "$formatter" ]; then
  echo "format check skipped: no clang-format 14 (set CLANG_FORMAT to use another)"
  exit 77
fi

files=()
top=$(git rev-parse --show-toplevel 2>/dev/null) || top=
if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$root" ]; then
  while IFS= read -r -d '' file; do
    # A tracked file deleted in the working tree is not there to check.
    [ -f "$file" ] && files+=("$file")
  done < <(git ls-files -z -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hh' '*.hpp')
else
  while IFS= read -r -d '' file; do
    files+=("$file")
  done < <(find src tests bench fuzz -type f \
    \( -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.h' -o -name '*.hh' \
    -o -name '*.hpp' \) -print0 2>/dev/null)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "format check: no C++ files found under $root"
  exit 1
fi

if "$formatter" --dry-run -Werror "${files[@]}" >/dev/null 2>&1; then
  echo "${#files[@]} C++ files formatted ($formatter)"
  exit 0
fi
# One file at a time, to name the ones that differ.
unformatted=()
for file in "${files[@]}"; do
  "$formatter" --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -eq 0 ]; then
  # Only the run over all files failed (too many arguments, say): report how.
  "$formatter" --dry-run -Werror "${files[@]}" 2>&1 | tail -n 5
  exit 1
fi
echo "not formatted (run $formatter -i on them):"
printf '  %s\n' "${unformatted[@]}"
exit 1

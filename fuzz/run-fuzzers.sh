#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR (cmake -DRAVLO_FUZZ=ON) for SECONDS each, starting
# from the seeds in fuzz/corpus/<target>/, and prints the executions of each. Any finding (a
# crash, a sanitizer report, a timeout, too much memory) fails the script; the input that found
# it is kept in OUT_DIR (default: a temporary directory) and named in the output.
#
#   fuzz/run-fuzzers.sh build-fuzz 30 [OUT_DIR]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS [OUT_DIR]}" && pwd)"
seconds="${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS [OUT_DIR]}"
out="${3:-$(mktemp -d "${TMPDIR:-/tmp}/ravlo-fuzz-run.XXXXXX")}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

failed=0
printf '%-14s %12s %10s  %s\n' target executions exec/s result
for fuzzer in "$build"/fuzz/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer" _fuzzer)"
  corpus="$out/corpus-$name"
  mkdir -p "$corpus"
  log="$out/$name.log"
  # New inputs go to a scratch copy; the committed seeds stay as they are.
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=512 \
    -print_final_stats=1 -artifact_prefix="$out/$name-" "$corpus" "$here/corpus/$name" \
    >"$log" 2>&1
  status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  if [ "$status" = 0 ]; then
    result=ok
  else
    result="FINDING (exit $status): $(ls "$out/$name-"* 2>/dev/null | head -1)"
    failed=1
  fi
  printf '%-14s %12s %10s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "$result"
  if [ "$status" != 0 ]; then
    grep -E "FINDING|ERROR|SUMMARY|runtime error" "$log" | head -20
  fi
done
exit "$failed"

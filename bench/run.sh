#!/usr/bin/env bash
# Benchmark of the network check against the plain tools that read the same data.
#
#   bench/run.sh                     # 1 GiB callers logs, 100 000 files, the example BBS
#   BENCH_LOG_MB=64 BENCH_ROUNDS=3 bench/run.sh      # a quick run
#
# Settings (environment):
#   BENCH_DIR        scratch directory for generated data and the build (default: a new one
#                    under /tmp, removed at the end; a given one is kept and its data reused).
#                    Its path must be short: the program's file names are at most 128
#                    characters and each directory component is matched in 8.3 form.
#   BENCH_LOG_MB     size of the generated callers logs in MiB (default 1024)
#   BENCH_DIR_FILES  files in the large data directory (default 100000)
#   BENCH_ROUNDS     rounds; each round runs every command of a case in turn (default 5)
#   BENCH_RUNS       timed runs of each command per round, after one warm-up (default 3)
#   BENCH_PAIRS      alternated pairs of the program and cat per page-cache state (default 15)
#   RAVLO            the program to measure (default: a build of this source tree, as the README makes it)
#   RAVLO_DYNAMIC    the dynamic build to measure beside it in the whole run (default: a build of
#                    this source tree with -DRAVLO_STATIC_RUNTIME=OFF)
#   BENCH_START_ROUNDS, BENCH_START_RUNS   rounds and runs per round of the whole runs (15, 30)
#
# Needs: a C++ compiler and CMake (to build), hyperfine (wall time), GNU time (/usr/bin/time -v,
# peak memory), optionally ripgrep and strace. On Debian, as root, the missing ones are
# installed with apt-get. Times are the median over all rounds of each round's median; peak
# memory is the median over the rounds of the maximum resident set size.
#
# The 1 GiB CR LF log is then measured against cat in three page-cache states, each prepared
# here and named in the output: the file as the generator wrote it (1 MiB writes), the file
# evicted from the page cache and read back, and the file rewritten one line per write() (as a
# BBS appending its log leaves it). For each, the program and cat run in turn, and the figure
# is the median of the pairs' ratios.
#
# Then the logs users have, each against cat in alternated pairs the same way: LF line ends only
# with the name and the tag in the first line, with the name and no tag, with neither; and the
# CR LF log with the one match on its last line. The LF-only log with the name and no tag is also
# measured evicted and read back, and appended one line per write().
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
start_dir=$PWD
log_mb=${BENCH_LOG_MB:-1024}
dir_files=${BENCH_DIR_FILES:-100000}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-3}
pairs=${BENCH_PAIRS:-15}

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v strace >/dev/null || need+=(strace)
command -v rg >/dev/null || need+=(ripgrep)
if [ ${#need[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "installing: ${need[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null 2>&1; } || true
fi
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 1; }
done
have_rg=no
command -v rg >/dev/null && have_rg=yes

if [ -n "${BENCH_DIR:-}" ]; then
  mkdir -p "$BENCH_DIR"
  work=$(cd "$BENCH_DIR" && pwd)
else
  work=$(mktemp -d /tmp/rvbXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
# The program runs without COMSPEC: its own command processor lists, deletes and starts the
# dialler in-process.
unset COMSPEC

# --- the program and the generator -------------------------------------------------------------
if [ -n "${RAVLO:-}" ]; then
  ravlo=$(cd "$(dirname "$RAVLO")" && pwd)/$(basename "$RAVLO")
else
  echo "building the program (RelWithDebInfo, as the README builds it) in $work/build ..." >&2
  cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVLO_TESTS=OFF \
    >/dev/null
  cmake --build "$work/build" -j"$(nproc)" --target ravlo >/dev/null
  ravlo=$work/build/ravlo
fi
gen=$work/gen_data
if [ ! -x "$gen" ] || [ "$source_dir/bench/gen_data.cpp" -nt "$gen" ]; then
  "${CXX:-c++}" -O2 -std=c++17 -o "$gen" "$source_dir/bench/gen_data.cpp"
fi

# --- the data ------------------------------------------------------------------------------------
# A BBS in directory $1: ravlo.cfg with the absolute data directory in the program's form (\
# separators, the Linux root standing for C:\), NETWORKS.LST, NET.1 naming server 12, and a
# dialler `vnet` that does nothing.
make_bbs() {
  local bbs=$1 log=$2
  mkdir -p "$bbs/data"
  local data="C:${bbs//\//\\}\\data\\"
  if [ ${#data} -gt 107 ]; then
    echo "run.sh: $bbs is too long a path for a data directory; choose a shorter BENCH_DIR" >&2
    exit 1
  fi
  printf '%s\r\n%s\r\n' "$data" "$data$log" >"$bbs/ravlo.cfg"
  printf '3,1,FIDOLINK\r\n1,1,VIRTUALNET\r\n2,3,ALPHANET\r\n' >"$bbs/data/NETWORKS.LST"
  printf 'NAME=VIRTUALNET\r\nSERVER=12 ; the hub\r\nPHONE=555-0100\r\n' >"$bbs/data/NET.1"
  ln -sf "$(type -P true)" "$bbs/vnet"
}

# Regenerates a file only when its size setting changed.
generate_log() {
  local file=$1 stamp=$1.made
  shift
  if [ ! -f "$file" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$*" ]; then
    echo "generating $file ($*) ..." >&2
    "$gen" log "$file" "$@"
    echo "$*" >"$stamp"
  fi
}

logbbs=$work/logs
make_bbs "$logbbs" CALLERS.LST
generate_log "$logbbs/data/CALLERS.LST" "$log_mb" --match none
lfbbs=$work/lflog
make_bbs "$lfbbs" CALLERS.LST
generate_log "$lfbbs/data/CALLERS.LST" "$log_mb" --lf --match none

dirbbs=$work/files
make_bbs "$dirbbs" CALLERS.LST
if [ "$(cat "$dirbbs/made" 2>/dev/null)" != "$dir_files" ]; then
  echo "generating $dir_files files in $dirbbs/data ..." >&2
  find "$dirbbs/data" -maxdepth 1 -type f ! -name NETWORKS.LST ! -name NET.1 -delete
  "$gen" dir "$dirbbs/data" "$dir_files"
  "$gen" log "$dirbbs/data/CALLERS.LST" 1 --match last
  echo "$dir_files" >"$dirbbs/made"
fi

examplebbs=$work/example
rm -rf "$examplebbs"
cp -R "$source_dir/examples/bbs" "$examplebbs"

# --- measuring -----------------------------------------------------------------------------------
# median of the numbers on standard input
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure CASE DIR SHELL NAME COMMAND [NAME COMMAND ...]: every round runs each command in turn
# under hyperfine (SHELL "none": without a shell), then once under /usr/bin/time -v. Output goes
# to /dev/null, except for grep and rg: GNU grep stops at the first match when it writes to
# /dev/null, so their counts go to a file.
measure() {
  local case=$1 dir=$2 shell=$3
  shift 3
  local names=() commands=()
  while [ $# -gt 0 ]; do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  local results=$work/results/$case
  rm -rf "$results"
  mkdir -p "$results"
  local shell_option=(-N)
  [ "$shell" = none ] || shell_option=(--shell "$shell")
  local round i output
  for ((round = 1; round <= rounds; round++)); do
    for i in "${!commands[@]}"; do
      output=null
      case ${names[$i]} in grep* | rg*) output=$results/output ;; esac
      (cd "$dir" && hyperfine "${shell_option[@]}" --style none --warmup 1 --runs "$runs" \
        --ignore-failure --output "$output" --export-csv "$results/round$round.$i.csv" \
        -n "c$i" "${commands[$i]}" >/dev/null 2>>"$results/hyperfine.log")
    done
    for i in "${!commands[@]}"; do
      output=/dev/null
      case ${names[$i]} in grep* | rg*) output=$results/output ;; esac
      # A plain command is measured by itself, a pipeline with the shell that runs it.
      local argv=(bash -c "${commands[$i]}")
      case ${commands[$i]} in *'|'* | *'>'*) ;; *) eval "argv=(${commands[$i]})" ;; esac
      (cd "$dir" && /usr/bin/time -v -o "$results/mem$i.$round" "${argv[@]}" \
        >"$output" 2>&1 </dev/null) || true
    done
  done
  for i in "${!commands[@]}"; do
    # hyperfine's CSV: command,mean,stddev,median,...
    for ((round = 1; round <= rounds; round++)); do
      sed -n 2p "$results/round$round.$i.csv" | awk -F, '{ print $4 }'
    done | median >"$results/time$i"
    for ((round = 1; round <= rounds; round++)); do
      awk -F': ' '/Maximum resident set size/ { print $2 }' "$results/mem$i.$round"
    done | median >"$results/peak$i"
  done
  printf '\n%s\n' "$(cat "$work/results/$case.title")"
  printf '  %-38s %12s %14s\n' command "median wall" "peak memory"
  for i in "${!commands[@]}"; do
    printf '  %-38s %10.4f s %10.1f MiB\n' "${names[$i]}" "$(cat "$results/time$i")" \
      "$(awk '{ print $1 / 1024 }' "$results/peak$i")"
  done
  local ratios="" t0
  t0=$(cat "$results/time0")
  for i in "${!commands[@]}"; do
    [ "$i" = 0 ] && continue
    ratios+=$(awk -v a="$t0" -v b="$(cat "$results/time$i")" -v n="${names[$i]%% *}" \
      'BEGIN { printf "  ravlo/%s %.2f", n, a / b }')
  done
  echo " $ratios"
}

title() {
  local name=$1
  shift
  mkdir -p "$work/results" && echo "$*" >"$work/results/$name.title"
}

# pairs DIR FILE COMMAND: the program's check in DIR and `cat FILE`, run in turn $pairs times
# after one pair not counted; prints the median times, the median ratio of the pairs (with the
# smallest and largest) and the program's peak memory.
pairs() {
  local dir=$1 file=$2 i start middle end
  local results=$work/results/pairs
  rm -f "$results"
  mkdir -p "$work/results"
  (
    cd "$dir"
    for ((i = 0; i <= pairs; i++)); do
      start=$EPOCHREALTIME
      "$ravlo" NETWORKID=1 >/dev/null 2>&1 </dev/null
      middle=$EPOCHREALTIME
      cat "$file" >/dev/null
      end=$EPOCHREALTIME
      [ "$i" = 0 ] || echo "$start $middle $end"
    done
  ) | awk '{ print $2 - $1, $3 - $2, ($2 - $1) / ($3 - $2) }' >"$results"
  local peak
  peak=$(cd "$dir" && /usr/bin/time -v "$ravlo" NETWORKID=1 2>&1 >/dev/null </dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 / 1024 }')
  printf '%9.4f s %9.4f s   %5.2f (%.2f-%.2f) %8.1f MiB\n' \
    "$(awk '{ print $1 }' "$results" | median)" "$(awk '{ print $2 }' "$results" | median)" \
    "$(awk '{ print $3 }' "$results" | median)" "$(awk '{ print $3 }' "$results" | sort -g | head -1)" \
    "$(awk '{ print $3 }' "$results" | sort -g | tail -1)" "$peak"
}

# How much of FILE the page cache holds, when util-linux's fincore is there.
resident() {
  command -v fincore >/dev/null || return 0
  fincore --bytes --noheadings --output RES "$1" 2>/dev/null |
    awk -v size="$(stat -c %s "$1")" '{ printf " (%.0f %% in the page cache)", 100 * $1 / size }'
}

# evicted_and_appended DIR LOG LABEL: the check in DIR against `cat LOG` in two more page-cache
# states, each line of the table begun with LABEL: evicted (written back first, then dropped with
# dd's nocache) and read back by cat; then rewritten one line per write(), as a BBS appends.
evicted_and_appended() {
  local bbs=$1 file=$2 label=$3
  sync "$file"
  dd if="$file" iflag=nocache count=0 status=none
  local state="${label}evicted$(resident "$file"), read back"
  cat "$file" >/dev/null
  printf '  %-48s ' "$state$(resident "$file")"
  pairs "$bbs" "$file"
  "$gen" append "$file" "$file.new" && mv "$file.new" "$file"
  printf '  %-48s ' "${label}appended one line per write()$(resident "$file")"
  pairs "$bbs" "$file"
}

# What each case's ravlo run ends with, so that a broken setup does not pass for a fast one.
outcome() {
  if (cd "$1" && "$ravlo" NETWORKID=1 </dev/null | grep -q "Already Connected.... Returning"); then
    echo "Already Connected.... Returning"
  else
    echo "no connection found, the dialler ran"
  fi
}

echo "program: $ravlo"
echo "machine: $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
  "$(uname -sr); rounds $rounds x $runs runs, commands alternated per round"

log=$logbbs/data/CALLERS.LST
# A known page-cache state for this case too: the log as the generator writes it.
"$gen" log "$log.new" "$log_mb" --match none && mv "$log.new" "$log"
title log "Callers log of $log_mb MiB, CR LF lines of 60-120 bytes, no matching line" \
  "(outcome: $(outcome "$logbbs")); page cache: written in 1 MiB blocks$(resident "$log")"
cases=("ravlo NETWORKID=1" "$ravlo NETWORKID=1"
  "cat" "cat $log"
  "grep (LC_ALL=C grep -F -c \"@12 \")" "env LC_ALL=C grep -F -c '@12 ' $log")
[ "$have_rg" = yes ] && cases+=("rg (rg -F -c \"@12 \")" "rg -F -c '@12 ' $log")
measure log "$logbbs" none "${cases[@]}"

lflog=$lfbbs/data/CALLERS.LST
title lflog "Callers log of $log_mb MiB with LF line ends only: one line of $log_mb MiB" \
  "(outcome: $(outcome "$lfbbs")); page cache: written in 1 MiB blocks$(resident "$lflog")"
measure lflog "$lfbbs" none "ravlo NETWORKID=1" "$ravlo NETWORKID=1" "cat" "cat $lflog"

# --- the three page-cache states ------------------------------------------------------------------
echo
echo "Callers log of $log_mb MiB, CR LF, no matching line, against cat in three page-cache states"
echo "($pairs pairs each, the program and cat in turn; ratio: median of the pairs (smallest-largest))"
printf '  %-48s %11s %11s   %-16s %12s\n' "page-cache state" ravlo cat ravlo/cat "peak memory"
# As the generator writes it: 1 MiB writes into a new file.
"$gen" log "$log.new" "$log_mb" --match none && mv "$log.new" "$log"
printf '  %-48s ' "written in 1 MiB blocks$(resident "$log")"
pairs "$logbbs" "$log"
evicted_and_appended "$logbbs" "$log" ""
echo "$log_mb --match none" >"$log.made"
printf '  %-48s ' "LF only: written in 1 MiB blocks$(resident "$lflog")"
pairs "$lfbbs" "$lflog"

# --- logs as users have them ------------------------------------------------------------------
# A real LF-only log names the network: the first line holds the name and the tag, or the name
# and no tag, or neither; and a CR LF log's match stands anywhere, here on its last line. Each
# against cat of the same log in alternated pairs, written in 1 MiB blocks.
echo
echo "Callers logs of $log_mb MiB as users have them, against cat"
echo "($pairs pairs each, the program and cat in turn; ratio: median of the pairs (smallest-largest))"
printf '  %-48s %11s %11s   %-16s %12s\n' "log (outcome)" ravlo cat ravlo/cat "peak memory"
user_log() {
  local name=$1 label=$2
  shift 2
  local bbs=$work/$name
  make_bbs "$bbs" CALLERS.LST
  generate_log "$bbs/data/CALLERS.LST" "$log_mb" "$@"
  local said=dialled
  [ "$(outcome "$bbs")" = "Already Connected.... Returning" ] && said=connected
  printf '  %-48s ' "$label ($said)"
  pairs "$bbs" "$bbs/data/CALLERS.LST"
}
user_log lffirst "LF only, name and tag in the first line" --lf --match first
user_log lfname "LF only, the name and no tag" --lf --keep-name --no-tag
user_log lfneither "LF only, neither name nor tag" --lf --no-tag
user_log crlflast "CR LF, the match on the last line" --match last
# The LF-only log with the name and no tag, the slowest of them, in the other two page-cache
# states, prepared as the CR LF log's are.
evicted_and_appended "$work/lfname" "$work/lfname/data/CALLERS.LST" "LF only, name, no tag: "

title files "Data directory of $dir_files files: both probes list it (outcome: $(outcome "$dirbbs"))"
cases=("ravlo NETWORKID=1" "$ravlo NETWORKID=1"
  "ls (ls -1 data)" "ls -1 data"
  "grep (ls -1 data | grep -F -c NET.)" "ls -1 data | LC_ALL=C grep -F -c NET.")
[ "$have_rg" = yes ] && cases+=("rg (ls -1 data | rg -F -c NET.)" "ls -1 data | rg -F -c NET.")
measure files "$dirbbs" bash "${cases[@]}"

cd "$examplebbs"
four="ravlo.cfg data/NETWORKS.LST data/NET.1 data/CALLERS.LOG"
title example "Example BBS, a whole run (outcome: $(outcome "$examplebbs"))"
cases=("ravlo NETWORKID=1" "$ravlo NETWORKID=1"
  "cat (the four files it reads)" "cat $four"
  "grep (grep -F -c \"@12 \" on them)" "env LC_ALL=C grep -F -c '@12 ' $four")
[ "$have_rg" = yes ] && cases+=("rg (rg -F -c \"@12 \" on them)" "rg -F -c '@12 ' $four")
measure example "$examplebbs" none "${cases[@]}"

if command -v strace >/dev/null; then
  strace -f -qq -e trace=process -o "$work/strace.txt" "$ravlo" NETWORKID=1 >/dev/null </dev/null
  children=$(grep -cE '(clone|clone3|fork|vfork)\(' "$work/strace.txt" || true)
  execs=$(grep -c 'execve(' "$work/strace.txt" || true)
  echo "  child processes started by the run: $children (execve calls: $execs, the program's own included)"
  # System calls of the whole run, and of cat reading the same four files.
  calls() { strace -f -c -o "$work/strace-count.txt" "$@" >/dev/null </dev/null 2>&1 || true
    awk '$NF == "total" { print $4 }' "$work/strace-count.txt"; }
  echo "  system calls: ravlo $(calls "$ravlo" NETWORKID=1), cat of the four files $(calls cat $four)"
else
  echo "  (strace not installed: child processes not counted)"
fi

# --- the whole run, static and dynamic builds -----------------------------------------------------
# What users have: the default build (fully static) and the build distributions make
# (-DRAVLO_STATIC_RUNTIME=OFF, every library shared), each against cat of the four files the run
# reads, in BENCH_START_ROUNDS rounds (default 15) that each time the program and then cat with
# hyperfine (BENCH_START_RUNS runs, default 30, after 5 warm-ups); the ratio is the median of
# the rounds' ratios (smallest-largest). System calls (strace -f -c) and page faults (GNU time,
# minor faults, median of 5 runs) of one run each. RAVLO_DYNAMIC: another dynamic build to take.
start_rounds=${BENCH_START_ROUNDS:-15}
start_runs=${BENCH_START_RUNS:-30}
if [ -n "${RAVLO_DYNAMIC:-}" ]; then
  ravlo_dynamic=$(cd "$start_dir" && cd "$(dirname "$RAVLO_DYNAMIC")" && pwd)/$(basename "$RAVLO_DYNAMIC")
else
  echo "building the dynamic program (-DRAVLO_STATIC_RUNTIME=OFF) in $work/build-dynamic ..." >&2
  cmake -S "$source_dir" -B "$work/build-dynamic" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRAVLO_TESTS=OFF -DRAVLO_STATIC_RUNTIME=OFF >/dev/null
  cmake --build "$work/build-dynamic" -j"$(nproc)" --target ravlo >/dev/null
  ravlo_dynamic=$work/build-dynamic/ravlo
fi
# The floor of a dynamic C++ program: one that only copies its name into a std::string and prints
# it, compiled and linked as the hardening builds the program (PIE, full RELRO, BIND_NOW, stack
# protector, FORTIFY), so that it loads libstdc++, libm and libgcc_s as the dynamic build does.
minimal_cxx=$work/minimal-cxx
cat >"$work/minimal-cxx.cpp" <<'CXX'
#include <cstdio>
#include <string>
int main(int argc, char** argv) {
  std::string text(argv[0]);
  text += "\n";
  std::fputs(text.c_str(), stdout);
  return argc > 5;
}
CXX
"${CXX:-c++}" -O2 -fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2 -fPIE -pie \
  -Wl,-z,relro,-z,now -o "$minimal_cxx" "$work/minimal-cxx.cpp"
linkage() {
  if readelf -W --program-headers "$1" 2>/dev/null | grep -q INTERP; then echo dynamic; else echo static; fi
}
# median of one round's hyperfine CSV (command,mean,stddev,median,...)
round_median() { sed -n 2p "$1" | awk -F, '{ print $4 }'; }
faults() {
  local i
  for ((i = 0; i < 5; i++)); do
    /usr/bin/time -f %R -o "$work/faults.txt" "$@" >/dev/null 2>&1 </dev/null || true
    cat "$work/faults.txt"
  done | median
}
peak() {
  /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1 </dev/null || true
  awk '{ printf "%.1f", $1 / 1024 }' "$work/peak.txt"
}
echo
echo "Example BBS, the whole run of each build against cat of its four files"
echo "($start_rounds rounds of $start_runs runs each, the program then cat; ratio: median of the rounds' ratios (smallest-largest))"
printf '  %-34s %10s %10s   %-18s %7s %7s %8s %8s %10s\n' build ravlo cat ravlo/cat calls "cat's" faults "cat's" "peak"
for build in "$ravlo" "$ravlo_dynamic" "$minimal_cxx"; do
  results=$work/results/start-$(basename "$build")-$(linkage "$build")
  rm -rf "$results"
  mkdir -p "$results"
  for ((round = 1; round <= start_rounds; round++)); do
    hyperfine -N --style none --warmup 5 --runs "$start_runs" --export-csv "$results/p$round.csv" \
      "$build NETWORKID=1" >/dev/null 2>>"$results/hyperfine.log"
    hyperfine -N --style none --warmup 5 --runs "$start_runs" --export-csv "$results/c$round.csv" \
      "cat $four" >/dev/null 2>>"$results/hyperfine.log"
    echo "$(round_median "$results/p$round.csv") $(round_median "$results/c$round.csv")"
  done | awk '{ print $1, $2, $1 / $2 }' >"$results/rounds"
  ravlo_calls=-
  cat_calls=-
  if command -v strace >/dev/null; then
    ravlo_calls=$(calls "$build" NETWORKID=1)
    cat_calls=$(calls cat $four)
  fi
  printf '  %-34s %8.2f ms %7.2f ms   %5.2f (%.2f-%.2f) %7s %7s %8s %8s %6s MiB\n' \
    "$(linkage "$build") ($(if [ "$build" = "$minimal_cxx" ]; then echo "minimal C++ program"; else basename "$(dirname "$build")"; fi))" \
    "$(awk '{ print $1 * 1000 }' "$results/rounds" | median)" \
    "$(awk '{ print $2 * 1000 }' "$results/rounds" | median)" \
    "$(awk '{ print $3 }' "$results/rounds" | median)" \
    "$(awk '{ print $3 }' "$results/rounds" | sort -g | head -1)" \
    "$(awk '{ print $3 }' "$results/rounds" | sort -g | tail -1)" \
    "$ravlo_calls" "$cat_calls" "$(faults "$build" NETWORKID=1)" "$(faults cat $four)" \
    "$(peak "$build" NETWORKID=1)"
done

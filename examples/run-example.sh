#!/usr/bin/env bash
# Runs the network check on a scratch copy of the example BBS in examples/bbs: once for
# RAVNET (network 1), whose hub has already called in, and once for BAYLINK (network 2), whose
# hub has not, so the stand-in dialler `vnet` runs.
#
#   examples/run-example.sh [path/to/ravlo]      (default: the source tree's build/ravlo)
set -euo pipefail

ravlo=${1:-$(dirname "$0")/../build/ravlo}
if [ ! -x "$ravlo" ]; then
  echo "run-example.sh: no program at $ravlo; build it first (see README.md)" >&2
  exit 1
fi
ravlo=$(cd "$(dirname "$ravlo")" && pwd)/$(basename "$ravlo")
example=$(cd "$(dirname "$0")" && pwd)/bbs

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$example/." "$scratch/"

# The bundled ravlo.cfg names the data directory relative to the current directory; a BBS's
# ravlo.cfg holds absolute paths, so the copy gets one written for wherever it landed, in the
# program's own form: \ separators, the Linux root standing for the root of drive C:.
data="C:${scratch//\//\\}\\data\\"
if [ ${#data} -gt 107 ]; then
  echo "run-example.sh: the scratch path $scratch is too long for a data directory" >&2
  exit 1
fi
printf '%s\r\n%s\r\n' "$data" "${data}CALLERS.LOG" >"$scratch/ravlo.cfg"

cd "$scratch"
for network in 1 2; do
  echo "\$ ravlo NETWORKID=$network"
  # Without COMSPEC the program's own command processor runs the dialler, found here as vnet.
  # Redirected output is code page 437 with CR LF line ends; shown here as UTF-8 text.
  env -u COMSPEC "$ravlo" "NETWORKID=$network" | iconv -f CP437 -t UTF-8 | tr -d '\r'
  echo
done

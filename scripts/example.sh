#!/usr/bin/env bash
# Runs one example job: builds if needed, runs quelt220 in a scratch working folder with the
# example as its data file FOR005, and shows the listing FOR006.
# Usage: scripts/example.sh [NAME]   (a file examples/NAME.dat; default water)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-water}
data="$root/examples/$name.dat"
[ -f "$data" ] || { echo "No example named $name; choose one of:"; ls "$root/examples" | sed 's/\.dat$//'; exit 2; }
[ -x "$root/build/app/quelt220" ] || bash "$root/scripts/build.sh" "$root/build"
work=$(mktemp -d "${TMPDIR:-/tmp}/quelt-$name.XXXXXX")
cp "$data" "$work/FOR005"
(cd "$work" && "$root/build/app/quelt220")
echo "---- listing $work/FOR006 ----"
cat "$work/FOR006"

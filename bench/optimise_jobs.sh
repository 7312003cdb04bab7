#!/usr/bin/env bash
# Whole default optimisations of the example alkanes, timed one by one on one thread.
# For each job: CPU seconds (user + system), optimiser cycles, SCF calculations and SCF
# iterations, the final heat and how the optimiser ended. The keywords ITER and DEBUG are added
# to each job so that every SCF reports its iteration count; they change nothing else.
#
#   bash bench/optimise_jobs.sh [BUILD_DIR] [JOB ...]     (jobs: hexane c30h62 c100h202)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
jobs=("$@")
[ ${#jobs[@]} -eq 0 ] && jobs=(hexane c30h62 c100h202)
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

printf '%-10s %-9s %8s %7s %6s %9s %13s  %s\n' job program cpu_s cycles scfs scf_iter heat ending
for job in "${jobs[@]}"; do
  data=$root/examples/$job.dat
  atoms=$(awk 'NR > 3 && NF > 0' "$data" | wc -l)
  program=quelt220
  [ "$atoms" -gt 220 ] && program=quelt320
  work=$(mktemp -d)
  sed '1s/$/ ITER DEBUG/' "$data" > "$work/FOR005"
  ( cd "$work" && /usr/bin/time -f '%U %S' -o time.txt "$build/app/$program" > /dev/null 2> stderr.txt )
  cpu=$(awk '{printf "%.2f", $1 + $2}' "$work/time.txt")
  cycles=$(grep -c ' CYCLE:' "$work/FOR006" || true)
  scfs=$(grep -c 'NO. OF ITERATIONS =' "$work/FOR006" || true)
  iters=$(awk '/NO. OF ITERATIONS =/ {s += $NF} END {print s + 0}' "$work/FOR006")
  heat=$(awk '/FINAL HEAT OF FORMATION =/ {print $6}' "$work/FOR006")
  ending=$(grep -E -o 'PETERS TEST SATISFIED|HERBERTS TEST SATISFIED|ESSENTIALLY STATIONARY|SINCE COS WAS JUST RESET|ATTEMPTS TO REDUCE|NOT ENOUGH TIME' \
           "$work/FOR006" | tail -1 || true)
  printf '%-10s %-9s %8s %7s %6s %9s %13s  %s\n' "$job" "$program" "$cpu" "$cycles" "$scfs" "$iters" "$heat" "$ending"
  rm -rf "$work"
done

#!/usr/bin/env bash
# The C30H62 optimum moved a little (examples/c30h62_near_minimum.dat, from
# tools/perturbed_job.py) optimised by the default optimiser, by NLLSQ and by SIGMA, timed one
# by one on one thread: CPU seconds (user + system), cycles, SCF calculations, the gradient
# norm of the last cycle line, the final heat and how the job ended. ITER and DEBUG are added so that every SCF reports itself; they
# change nothing else. T= caps each job (default 900 s).
#
#   bash bench/gradient_norm_jobs.sh [BUILD_DIR] [T=SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
limit=${2:-T=900}
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
data=$root/examples/c30h62_near_minimum.dat

printf '%-8s %8s %7s %6s %10s %13s  %s\n' optimiser cpu_s cycles scfs last_grad heat ending
for keys in "" NLLSQ SIGMA; do
  work=$(mktemp -d)
  sed "1s/\$/ $keys $limit ITER DEBUG/" "$data" > "$work/FOR005"
  ( cd "$work" && /usr/bin/time -f '%U %S' -o time.txt "$build/app/quelt220" > /dev/null 2> stderr.txt )
  cpu=$(awk '{printf "%.2f", $1 + $2}' "$work/time.txt")
  cycles=$(grep -c ' CYCLE:' "$work/FOR006" || true)
  scfs=$(grep -c 'NO. OF ITERATIONS =' "$work/FOR006" || true)
  heat=$(awk '/FINAL HEAT OF FORMATION =/ {print $6}' "$work/FOR006")
  grad=$(awk '/ CYCLE:/ {g = substr($0, index($0, "GRAD.:") + 6, 10) + 0} END {print g}' "$work/FOR006")
  ending=$(grep -E -o 'PETERS TEST SATISFIED|HERBERTS TEST SATISFIED|ATTEMPTS TO REDUCE|HEAT OF FORMATION TEST SATISFIED|TEST ON GRADIENT SATISFIED|TEST ON SSQ SATISFIED|TEST ON X SATISFIED|ORTHOGONAL SEARCHES|OPTIMIZED USING POWSQ|TIME UP' \
           "$work/FOR006" | tail -1 || true)
  printf '%-8s %8s %7s %6s %10s %13s  %s\n' "${keys:-default}" "$cpu" "$cycles" "$scfs" "$grad" "${heat:--}" "$ending"
  rm -rf "$work"
done

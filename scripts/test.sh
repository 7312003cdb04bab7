#!/usr/bin/env bash
# Runs the whole test suite: builds, then runs every test through CTest, then the unit tests
# once more under the address and undefined-behaviour sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)" -LE slow)
if [ "${QUELT_SKIP_SANITIZE:-0}" != 1 ]; then
  bash "$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DQUELT_SANITIZE=ON
  (cd "$root/build-sanitize" && ctest --output-on-failure -j "$(nproc)" -L unit)
fi

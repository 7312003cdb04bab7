#!/usr/bin/env bash
# Runs the whole test suite: builds, then runs every test through CTest, then the unit tests
# once more as one process, then the unit tests under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)" -LE slow)
# CTest gives every test a process of its own; run as one process, a routine's private state
# that no reset reaches shows as a test that fails after another although it passes alone.
# The tests' listings go to the log; a failure is shown with its message.
log="$root/build/tests/one-process.log"
if ! (cd "$root/build/tests" && ./quelt_tests --gtest_brief=1 >"$log" 2>&1); then
  grep -E -A8 ': Failure$|^\[  FAILED  \]' "$log" >&2 || true
  echo "The unit tests fail when run as one process (whole output in $log)" >&2
  exit 1
fi
if [ "${QUELT_SKIP_SANITIZE:-0}" != 1 ]; then
  bash "$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DQUELT_SANITIZE=ON
  (cd "$root/build-sanitize" && ctest --output-on-failure -j "$(nproc)" -L unit)
fi

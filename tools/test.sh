#!/usr/bin/env bash
# Builds every target and runs every test: the normal build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the extra stages of
# tools/test.d (ThreadSanitizer, fuzzing, the plug-in in a real host).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/ccache.sh
jobs=$(nproc)
passed=0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_launcher[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
passed=$((passed + 1))

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON \
  -DQUORVANE_BENCH=OFF -DQUORVANE_DELIVERABLES=OFF "${cmake_launcher[@]}"
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
passed=$((passed + 1))

for extra in tools/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  echo "== $extra"
  bash "$extra"
  passed=$((passed + 1))
done

# Any failure above has ended the script already.
echo "stages: $passed passed, 0 failed"

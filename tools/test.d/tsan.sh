#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer and runs the tests that use several threads.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/ccache.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TSAN=ON \
  -DQUORVANE_DELIVERABLES=OFF -DQUORVANE_BENCH=OFF "${cmake_launcher[@]}"
cmake --build build-tsan --target engine_tests -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/tests/engine_tests --gtest_filter='CrossThread*' --gtest_repeat=3

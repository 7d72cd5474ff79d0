#!/usr/bin/env bash
# Builds the engine and core tests with ThreadSanitizer and runs the tests that use several threads.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/ccache.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TSAN=ON \
  -DQUORVANE_DELIVERABLES=OFF -DQUORVANE_BENCH=OFF "${cmake_launcher[@]}"
cmake --build build-tsan --target engine_tests core_tests -j "$(nproc)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
build-tsan/tests/engine_tests --gtest_filter='CrossThread*' --gtest_repeat=3
# The core's waits and locks across threads: the editor-use bracket, an error set on one thread
# and shown on another, saves while the host holds the callback lock, the bank lock after a failed
# program change, and the GUI event queue's posters, inbox and drain.
build-tsan/tests/core_tests --gtest_repeat=3 --gtest_filter='*Thread*:*EditorDeletionWaits*:*CallbackLock*:*SuspendsProcessing*:*OutsideTheBank*:GuiEventQueue.*'

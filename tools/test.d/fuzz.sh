#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan + UBSan) and runs each for a bounded time on a copy of
# its seed corpus fuzz/corpus/<target without fuzz_>/. Fails on any crash, hang, leak or sanitizer
# report; the reproducing inputs are kept and their folder printed.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${QUORVANE_FUZZ_SECONDS:-60}
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVANE_FUZZ=ON -DQUORVANE_DELIVERABLES=OFF -DQUORVANE_BENCH=OFF
cmake --build "$build" --target quorvane_fuzzers -j "$(nproc)"

artifacts=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-fuzz-artifacts.XXXXXX")
failed=()
for bin in "$build"/fuzz/fuzz_*; do
  [[ -x "$bin" && -f "$bin" ]] || continue
  name=$(basename "$bin")
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-fuzz-corpus.XXXXXX")
  if [[ -d "fuzz/corpus/${name#fuzz_}" ]]; then
    cp -R "fuzz/corpus/${name#fuzz_}/." "$corpus/"
  fi
  mkdir -p "$artifacts/$name"
  echo "== fuzzing $name for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name/" "$corpus"; then
    failed+=("$name")
  fi
  rm -rf "$corpus"
done

if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}; reproducing inputs in $artifacts" >&2
  exit 1
fi
rm -rf "$artifacts"

#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan + UBSan) and runs each for a bounded time on a copy of
# its seed corpus fuzz/corpus/<target without fuzz_>/, all targets at once. Fails on any crash, hang, leak or sanitizer
# report; the reproducing inputs are kept and their folder printed.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${QUORVANE_FUZZ_SECONDS:-60}
build=build-fuzz
source tools/ccache.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVANE_FUZZ=ON -DQUORVANE_DELIVERABLES=OFF -DQUORVANE_BENCH=OFF "${cmake_launcher[@]}"
cmake --build "$build" --target quorvane_fuzzers -j "$(nproc)"

artifacts=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-fuzz-artifacts.XXXXXX")
# The targets run side by side, one core each, so the stage takes the time of one target.
pids=()
names=()
for bin in "$build"/fuzz/fuzz_*; do
  [[ -x "$bin" && -f "$bin" ]] || continue
  name=$(basename "$bin")
  corpus="$artifacts/$name/corpus"
  mkdir -p "$corpus"
  if [[ -d "fuzz/corpus/${name#fuzz_}" ]]; then
    cp -R "fuzz/corpus/${name#fuzz_}/." "$corpus/"
  fi
  echo "== fuzzing $name for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name/" "$corpus" >"$artifacts/$name/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=()
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "== $name:"
    grep -E '^(Done|stat::)' "$artifacts/$name/log" || true
    rm -rf "$artifacts/$name/corpus"
  else
    echo "== $name FAILED:"
    cat "$artifacts/$name/log"
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}; reproducing inputs in $artifacts" >&2
  exit 1
fi
rm -rf "$artifacts"

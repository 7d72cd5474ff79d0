#!/usr/bin/env bash
# Instructions per stereo frame of the whole effect, counted by callgrind: runs effect_bench under
# valgrind, collecting only inside the measured blocks (Rig::TimedBlock), and divides the instructions
# by the frames those blocks held. Unlike the wall time, the count does not depend on what else the
# machine is doing.
#
#   bash bench/instructions.sh                      # 4, 12 and 20 voices
#   bash bench/instructions.sh build 'BM_FactoryProgram/3$'
#
# No display is used (JUCE stays headless). Arguments: the build folder (default build) and a benchmark filter (default the voice counts).
set -euo pipefail

build=${1:-build}
filter=${2:-'BM_Voices/(4|12|20)$'}
bench="$build/bench/effect_bench"

if ! command -v valgrind >/dev/null; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends valgrind
fi
[[ -x "$bench" ]] || { echo "no $bench: build the effect_bench target first" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

printf '%-28s %12s %10s\n' benchmark instructions/frame blocks
for name in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
  file="$out/callgrind.out"
  DISPLAY=:none QUORVANE_COUNT_BLOCKS=1 valgrind --tool=callgrind --collect-atstart=no \
    --toggle-collect='*Rig::TimedBlock*' --callgrind-out-file="$file" \
    "$bench" --benchmark_filter="^${name}\$" --benchmark_min_time=${QUORVANE_BENCH_MIN_TIME:-0.05} >/dev/null 2>"$out/log" || {
    cat "$out/log" >&2
    exit 1
  }
  blocks=$(sed -n 's/^timed blocks: \([0-9]*\) of \([0-9]*\) frames$/\1 \2/p' "$out/log")
  total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p;s/^totals: *\([0-9]*\).*/\1/p' "$file" | head -1)
  read -r count frames <<<"$blocks"
  awk -v n="$name" -v t="$total" -v c="$count" -v f="$frames" \
    'BEGIN { printf "%-28s %12.1f %10d\n", n, t / (c * f), c }'
done

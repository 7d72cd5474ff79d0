#!/usr/bin/env bash
# Builds every target and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
program=$(find build -type f -name Quorvane -perm -u+x -path '*Standalone*' | head -n 1)
if [[ -n "$program" ]]; then
  exec "$program" "$@"
fi
echo "Built. Libraries and test programs are under build/ (tests in build/tests, benchmarks in build/bench)."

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
plugin=$(find build/standalone -type f -path '*/VST/Quorvane.so' | head -n 1)
echo "Built. There is no standalone program yet."
echo "The VST 2 plug-in: ${plugin:-not built} (copy it into ~/.vst or a folder your host scans)."
echo "Tests are in build/tests, benchmarks in build/bench."

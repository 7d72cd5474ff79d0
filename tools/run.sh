#!/usr/bin/env bash
# Builds every target and starts the standalone program (Ombrix, file Quorvane). Arguments
# go to the program. Without a display the program says so and exits with code 1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/ccache.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_launcher[@]}"
cmake --build build -j "$(nproc)"
program=$(find build/standalone/Ombrix_artefacts -type f -name Quorvane -perm -u+x -print -quit 2>/dev/null || true)
if [[ -z "$program" ]]; then
  echo "The standalone program was not built (build/standalone/Ombrix_artefacts)." >&2
  exit 1
fi
echo "Starting $program"
exec "$program" "$@"

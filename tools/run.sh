#!/usr/bin/env bash
# Installs what the build needs (tools/setup.sh build), builds the standalone program (Ombrix, file
# Quorvane) and the VST 2 plug-in (Kelpon_VST) and nothing else, and starts the program. Arguments go
# to the program. Without a display the program says so and exits with code 1.
#
# The program plays through a running JACK server, else through ALSA's default device: the build's
# packages bring both client libraries, and no JACK server is installed (start your own, or use the
# one a desktop provides). The build folder is configured as tools/test.sh configures it, so a later
# test run builds the tests and benchmarks on top of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh build
source tools/ccache.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_launcher[@]}"
cmake --build build -j "$(nproc)" --target Ombrix Kelpon_VST
program=$(find build/standalone/Ombrix_artefacts -type f -name Quorvane -perm -u+x -print -quit 2>/dev/null || true)
if [[ -z "$program" ]]; then
  echo "The standalone program was not built (build/standalone/Ombrix_artefacts)." >&2
  exit 1
fi
echo "Starting $program"
exec "$program" "$@"

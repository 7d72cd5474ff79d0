#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source fst-dev
  libjack-jackd2-dev libxcursor-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libasound2-dev
  locales
)
# Extra packages a part of the test suite needs (a real host, a display, a JACK server).
if [[ -f "$(dirname "$0")/test-packages.txt" ]]; then
  while read -r p; do [[ -n "$p" && "$p" != \#* ]] && packages+=("$p"); done < "$(dirname "$0")/test-packages.txt"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  # Unpacking without an fsync per file: a crash in the middle means installing again anyway.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
fi

# A locale with a decimal comma, for the tests that show that stored values do not follow the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

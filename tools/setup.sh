#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and nothing when all is there.
#   setup.sh         all of it
#   setup.sh build   what the build needs (tools/test.sh installs the rest while it builds)
#   setup.sh test    the extra packages of tools/test-packages.txt, which only some tests need
# With --check as second argument it installs nothing and fails when a package is missing.
set -euo pipefail

part=${1:-all}
check=${2:-}
case $part in
  all | build | test) ;;
  *)
    echo "usage: $0 [all|build|test]" >&2
    exit 2
    ;;
esac

packages=()
if [[ $part != test ]]; then
  packages+=(
    cmake ninja-build ccache g++ clang pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    juce-modules-source fst-dev
    libjack-jackd2-dev libxcursor-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libasound2-dev
    locales
  )
fi
# Extra packages a part of the test suite needs (a real host, a display, a JACK server).
if [[ $part != build && -f "$(dirname "$0")/test-packages.txt" ]]; then
  while read -r p; do [[ -n "$p" && "$p" != \#* ]] && packages+=("$p"); done < "$(dirname "$0")/test-packages.txt"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ $check == --check ]]; then
  ((${#missing[@]} == 0))
  exit
fi
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  # Package lists that apt fetched in the last hour (setup.sh build, just before) are fresh enough;
  # when an install fails on them, they are fetched again and the install is retried.
  install() {
    # Unpacking without an fsync per file: a crash in the middle means installing again anyway.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
  }
  if [[ -z $(find /var/cache/apt/pkgcache.bin -newermt '-1 hour' 2>/dev/null) ]]; then
    $sudo apt-get update -qq
    install
  elif ! install; then
    $sudo apt-get update -qq
    install
  fi
fi

# A locale with a decimal comma, for the tests that show that stored values do not follow the locale.
if [[ $part != test ]] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

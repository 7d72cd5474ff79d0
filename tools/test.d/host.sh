#!/usr/bin/env bash
# Needs the normal build (tools/test.sh starts this stage once build/ is built).
# Needs the test packages (tools/test.sh starts it once they are installed).
# The VST 2 plug-in in a real host: Ardour 7, headless (ardour7-lua with the Dummy
# backend). Indexes the built Quorvane.so with Ardour's scanner, then runs
# tests/host/ardour_session.lua twice: once to build, drive and save a session,
# once in a fresh process to reload it and compare. Needs the normal build in
# build/ (or QUORVANE_BUILD_DIR) and the packages of tools/test-packages.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${QUORVANE_BUILD_DIR:-build}
fail() {
  echo "host: FAILED: $*" >&2
  exit 1
}

command -v ardour7-lua >/dev/null || fail "ardour7-lua is missing (package ardour, tools/test-packages.txt)"
scanner=/usr/lib/ardour7/ardour-vst-scanner
[[ -x $scanner ]] || fail "$scanner is missing (package ardour)"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-host.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target Kelpon_VST >"$work/build.log" 2>&1 || {
  cat "$work/build.log"
  fail "the plug-in does not build"
}
plugin=$(find "$build/standalone/Kelpon_artefacts" -path '*/VST/Quorvane.so' -print -quit 2>/dev/null || true)
[[ -n $plugin ]] || fail "no Quorvane.so under $build/standalone/Kelpon_artefacts"

mkdir -p "$work/home" "$work/vst"
cp "$plugin" "$work/vst/Quorvane.so"
# Ardour trusts its index only when it is strictly newer than the plug-in file.
touch -d '-1 minute' "$work/vst/Quorvane.so"

# A private Ardour configuration and plug-in index, and only our plug-in folder.
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
export LXVST_PATH="$work/vst" VST_PATH="$work/vst"
# No display, and one that nobody serves rather than none: JUCE falls back to ":0" for an empty
# DISPLAY, and an X server there (another stage's Xvfb) ends the host when it goes away.
export DISPLAY=:1023

echo "== ardour-vst-scanner"
timeout -k 10 60 env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$work/vst/Quorvane.so" ||
  fail "the scanner could not index the plug-in"
index=$(find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v2i' -print -quit 2>/dev/null || true)
[[ -n $index ]] || fail "the scanner wrote no index"
cat "$index"
for attribute in 'name="Quorvane"' 'creator="Tralvek"' 'category="Effect"' 'n_inputs="2"' 'n_outputs="2"' \
  'n_midi_inputs="1"' 'n_midi_outputs="0"' 'is_instrument="0"'; do
  grep -q "$attribute" "$index" || fail "the scanner's index lacks $attribute"
done

passed=0
for mode in create reload; do
  echo "== Ardour session: $mode"
  timeout -k 10 180 ardour7-lua tests/host/ardour_session.lua "$mode" "$work/session" 2>&1 | tee "$work/$mode.log" ||
    fail "the $mode run failed"
  count=$(sed -n "s/^$mode: \([0-9]*\) passed, 0 failed\$/\1/p" "$work/$mode.log")
  [[ -n $count ]] || fail "the $mode run did not finish"
  passed=$((passed + count))
done
echo "host: $passed passed, 0 failed"

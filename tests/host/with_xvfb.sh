#!/usr/bin/env bash
# Runs a command on a private Xvfb display: Xvfb picks a free display number itself, so parallel
# runs never meet. No window manager runs on it: the display is as bare as on CI and headless render
# hosts, where window-manager atoms exist only once a client makes them.
# Usage: with_xvfb.sh command [arguments]
set -euo pipefail
command -v Xvfb >/dev/null || { echo "with_xvfb: Xvfb is missing (package xvfb)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-xvfb.XXXXXX")
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.05
done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "with_xvfb: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/display") "$@"

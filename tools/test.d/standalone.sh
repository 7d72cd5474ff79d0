#!/usr/bin/env bash
# Needs the normal build (tools/test.sh starts this stage once build/ is built).
# Needs the test packages (tools/test.sh starts it once they are installed).
# The standalone program (Ombrix, file Quorvane) on real devices: a private JACK server with
# the dummy driver, a private Xvfb display and a fresh HOME. Two starts:
#   1. no preferences but a start-up bank (Mix 0 %, Volume at 0.5): the window "Quorvane"
#      comes up on JACK at the server's rate; tests/host/jack_probe sends a sine through the
#      program and checks the level (dry only: gain 0.01 + 1.99 * 0.5^3); a screenshot is
#      kept; the close button is clicked, and the preferences then hold WindowX, WindowY and
#      an AudioSetup of JACK;
#   2. the bank changed (Mix 50 %, Volume at 1, low-pass at its lowest, so that the wet half
#      is silent at the probe's 10 kHz): the window is back at the saved position, the device
#      is the saved one, the level follows (0.5 * 2.0);
#   3. the JACK server ends under the running program (killed, then stopped): the program keeps
#      running and says so in its window; the server starts again and the program's ports are
#      back within 10 s with the same level through it; closed while the server is away, the
#      program keeps the JACK setup that ran, at 48 kHz (a saved rate is never 0).
# Between 2 and 3, SIGINT and SIGTERM (a desktop session that ends) quit as the close button
# does: exit code 0, the moved window's position and the device setup saved; the SIGTERM run is
# the one users see (no QUORVANE_LOG_ASSERTIONS) and its JACK server ends first: stderr must
# hold no assertion text at all.
# Then a start with no JACK server at all must still open the window and the device dialog,
# which says why in it, lies above the window and takes clicks (the device type chosen there is
# saved), and quit cleanly; once more under a window manager (openbox), ended by SIGTERM while
# the dialog is open. Before all that, a start without a display must say so and exit with
# code 1. stderr must hold no JUCE assertion and no leak report (the program logs JUCE's
# assertions when QUORVANE_LOG_ASSERTIONS is set, as here; JUCE reports leaks only in a Debug
# build, which QUORVANE_BUILD_DIR may name). Needs the normal build in build/ (or
# QUORVANE_BUILD_DIR) and the packages of tools/test-packages.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${QUORVANE_BUILD_DIR:-build}
shots="$build/standalone-test"
fail() {
  echo "standalone: FAILED: $*" >&2
  exit 1
}
for tool in jackd Xvfb xwininfo xprop xdotool import openbox; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/test-packages.txt)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-standalone.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    # jackd and Xvfb end on TERM; anything left after 5 s is killed.
    timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

cmake --build "$build" --target Ombrix jack_probe >"$work/build.log" 2>&1 || {
  cat "$work/build.log"
  fail "the program does not build"
}
program=$(find "$build/standalone/Ombrix_artefacts" -type f -name Quorvane -perm -u+x -print -quit 2>/dev/null || true)
[[ -n $program ]] || fail "no Quorvane under $build/standalone/Ombrix_artefacts"
probe="$build/tests/jack_probe"
mkdir -p "$shots"

echo "== without a display: a clear message and exit code 1"
set +e
message=$(env -u DISPLAY HOME="$work" timeout 20 "$program" 2>&1 >/dev/null)
code=$?
set -e
[[ $code == 1 && $message == *"needs a graphical display"* ]] || fail "without a display: exit $code, \"$message\""

# Private everything: HOME, JACK server name, display number (Xvfb picks a free one).
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export JACK_DEFAULT_SERVER="quorvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
# JUCE's assertion reports on stderr, where check_stderr looks for them.
export QUORVANE_LOG_ASSERTIONS=1
mkdir -p "$HOME"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
echo "== Xvfb on $DISPLAY, JACK server $JACK_DEFAULT_SERVER"

start_jack() {
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  pids+=("$jack_pid")
  for _ in $(seq 100); do
    jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  cat "$work/jackd.log"
  fail "jackd did not start"
}

# The start-up bank: sixteen equal programs; the preferences name it as the last opened bank.
write_bank() { # mix volume
  {
    printf '<Bank Version="1" Application="Quorvane" CurrentProgram="0">'
    for i in $(seq 0 15); do
      printf '<Program Version="1" Application="Quorvane" Name="Probe %d"><Parameters Highpass="0" Lowpass="0" Voices="0" Detune="0" Stereo="0" Mix="%s" Volume="%s"/></Program>' "$i" "$1" "$2"
    done
    printf '</Bank>'
  } >"$work/bank.xml"
}
preferences="$HOME/.Tralvek/Quorvane.xml"
mkdir -p "$(dirname "$preferences")"
cat >"$preferences" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="LastOpenedBank" val="$work/bank.xml"/>
</PROPERTIES>
XML

# The program's window: the widest top-level window titled "Quorvane" (a message box has the
# same title).
window_id() {
  xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Quorvane": ([^)]*) *\([0-9]*\)x.*/\2 \1/p' |
    sort -n -r | head -n 1 | cut -d ' ' -f 2
}
wait_window() {
  for _ in $(seq 150); do
    id=$(window_id)
    # JUCE makes the window before it is placed and shown: wait until it is on the screen.
    [[ -n $id ]] && xwininfo -id "$id" | grep -q "Map State: IsViewable" && sleep 0.2 && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed: $(cat "$work/$run.err")"
    sleep 0.1
  done
  fail "no window titled \"Quorvane\" within 15 s"
}
# Absolute position and size of the window: x y width height.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
start_program() { # run [environment assignments]
  run=$1
  shift
  env "$@" "$program" >"$work/$run.out" 2>"$work/$run.err" &
  program_pid=$!
  pids+=("$program_pid")
  wait_window
}
# Waits for the program's end after what ended it; its exit code must be 0.
wait_end() { # what ended it
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    fail "the program did not quit within 10 s of $1"
  fi
  wait "$program_pid" || fail "the program's exit code after $1 was $?: $(cat "$work/$run.err")"
}
# Clicks the close button at the right end of the program's own title bar and waits for the end.
close_program() {
  id=$(window_id)
  read -r x y w _ <<<"$(geometry "$id")"
  xdotool mousemove $((x + w - 18)) $((y + 13)) click 1
  wait_end "its close button"
}
# Sends a signal and waits for the end.
signal_program() { # signal
  kill "-$1" "$program_pid"
  wait_end "SIG$1"
}
# JUCE's JACK device asserts on the status a server that ends hands its clients; that line alone is
# allowed in the run where the server ends.
jack_shutdown_assertion='JUCE Assertion failure in juce_linux_JackAudio\.cpp:549$'
check_stderr() { # [allowed line pattern]
  if grep -E "JUCE Assertion failure|Leaked objects detected|\*\*\* Leaked" "$work/$run.err" |
    grep -v -E "${1:-^\$}"; then
    cat "$work/$run.err" >&2
    fail "JUCE reported a fault on stderr in $run"
  fi
}
# The saved device setup holds the server's rate: never 0, never left out.
check_saved_rate() {
  local rate
  rate=$(preference AudioSetup | sed -n 's/.*audioDeviceRate="\([^"]*\)".*/\1/p')
  [[ $rate == 48000 || $rate == 48000.0 ]] || fail "the saved AudioSetup holds the rate \"$rate\" in $run: $(preference AudioSetup)"
}
preference() { # key -> value of the VALUE element (or the whole element for AudioSetup)
  python3 - "$preferences" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
for v in ET.parse(sys.argv[1]).getroot().iter("VALUE"):
    if v.get("name", "").lower() == sys.argv[2].lower():
        child = list(v)
        print(ET.tostring(child[0], encoding="unicode") if child else v.get("val", ""))
PY
}

start_jack

echo "== first start: no saved window or device; Mix 0 %, Volume at 0.5"
write_bank 0 0.5
start_program first
read -r x1 y1 w1 h1 <<<"$(geometry "$id")"
echo "window $id at $x1,$y1 size ${w1}x$h1"
expected_x=$(((1024 - w1) / 2))
expected_y=$(((768 - h1) / 2))
((x1 - expected_x <= 1 && expected_x - x1 <= 1 && y1 - expected_y <= 1 && expected_y - y1 <= 1)) || fail "a first start is centred at $expected_x,$expected_y, not $x1,$y1"
"$probe" "Quorvane JACK" 48000 0.25875 0.03 || fail "the signal through the program (first start)"
import -window root "$shots/window-first.png"
# Move the window as a user would; closing must keep the new place.
xdotool windowmove "$id" 40 60
sleep 0.3
close_program
check_stderr
x_saved=$(preference WindowX)
y_saved=$(preference WindowY)
setup=$(preference AudioSetup)
echo "saved: WindowX=$x_saved WindowY=$y_saved AudioSetup=$setup"
[[ $x_saved == 40 && $y_saved == 60 ]] || fail "WindowX, WindowY are $x_saved, $y_saved after moving to 40, 60"
grep -q 'deviceType="JACK"' <<<"$setup" || fail "AudioSetup names no JACK device: $setup"
check_saved_rate

echo "== second start: saved window and device; Mix 50 %, Volume at 1, low-pass lowest"
write_bank 0.5 1
start_program second
read -r x2 y2 _ _ <<<"$(geometry "$id")"
[[ $x2 == 40 && $y2 == 60 ]] || fail "the saved position 40,60 came back as $x2,$y2"
"$probe" "Quorvane JACK" 48000 1.0 0.03 || fail "the signal through the program (second start)"
import -window root "$shots/window.png"
close_program
check_stderr
[[ $(preference AudioSetup) == "$setup" ]] || fail "the device setup changed: $(preference AudioSetup)"

echo "== SIGINT, then SIGTERM with the JACK server gone, quit as the close button does"
# The window moved as a user would; a signal must keep the new place and the device.
start_program sigint
xdotool windowmove "$id" 100 120
sleep 0.3
signal_program INT
check_stderr
[[ $(preference WindowX) == 100 && $(preference WindowY) == 120 ]] ||
  fail "WindowX, WindowY are $(preference WindowX), $(preference WindowY) after moving to 100, 120 and SIGINT"
grep -q 'deviceType="JACK"' <<<"$(preference AudioSetup)" || fail "AudioSetup names no JACK device after SIGINT: $(preference AudioSetup)"

# As users run it: without QUORVANE_LOG_ASSERTIONS the end of the JACK server prints nothing.
start_program sigterm -u QUORVANE_LOG_ASSERTIONS
xdotool windowmove "$id" 70 90
sleep 0.3
kill -TERM "$jack_pid"
wait "$jack_pid" 2>/dev/null || true
sleep 1.5
signal_program TERM
if grep -i "assert" "$work/$run.err"; then
  fail "the program printed assertion text without QUORVANE_LOG_ASSERTIONS"
fi
check_stderr
[[ $(preference WindowX) == 70 && $(preference WindowY) == 90 ]] ||
  fail "WindowX, WindowY are $(preference WindowX), $(preference WindowY) after moving to 70, 90 and SIGTERM"
grep -q 'deviceType="JACK"' <<<"$(preference AudioSetup)" || fail "AudioSetup names no JACK device after SIGTERM: $(preference AudioSetup)"
check_saved_rate
start_jack

# The notice over the editor's bottom bar: the colour of its middle, left of the text.
notice_colour() {
  read -r x y _ h <<<"$(geometry "$(window_id)")"
  import -window root "$work/notice.png"
  convert "$work/notice.png" -crop "1x1+$((x + 6))+$((y + h - 14))" txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}
stop_jack() { # signal
  kill "-$1" "$jack_pid"
  wait "$jack_pid" 2>/dev/null || true
}

echo "== the JACK server ends and comes back while the program runs"
# No saved setup: what is kept at the end is the device that ran, not a setup read at the start.
python3 - "$preferences" <<'PY'
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
root = tree.getroot()
for v in list(root.iter("VALUE")):
    if v.get("name", "").lower() == "audiosetup":
        root.remove(v)
tree.write(sys.argv[1])
PY
start_program restart
"$probe" "Quorvane JACK" 48000 1.0 0.03 || fail "the signal through the program (before the server ends)"
[[ $(notice_colour) != 585C89 ]] || fail "the device notice shows while the device runs"
for signal in KILL TERM; do
  stop_jack "$signal"
  # The window checks its device every second.
  sleep 2.5
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended with the JACK server ($signal): $(cat "$work/$run.err")"
  import -window root "$shots/window-jack-stopped-$signal.png"
  [[ $(notice_colour) == 585C89 ]] || fail "no notice in the window after the JACK server ended ($signal)"
  start_jack
  started=$(date +%s%N)
  for _ in $(seq 100); do
    jack_lsp 2>/dev/null | grep -q "^Quorvane JACK:out_2$" && break
    sleep 0.1
  done
  jack_lsp 2>/dev/null | grep -q "^Quorvane JACK:out_2$" ||
    fail "the program's ports did not come back within 10 s of the JACK server's start ($signal)"
  echo "ports back $((($(date +%s%N) - started) / 1000000)) ms after the server started again ($signal)"
  "$probe" "Quorvane JACK" 48000 1.0 0.03 || fail "the signal through the program after the JACK server came back ($signal)"
  [[ $(notice_colour) != 585C89 ]] || fail "the device notice still shows after the device came back ($signal)"
done
import -window root "$shots/window-jack-back.png"
# Closed while the server is away: the setup that ran is kept, at its rate.
stop_jack TERM
sleep 2.5
close_program
check_stderr "$jack_shutdown_assertion"
grep -q 'deviceType="JACK"' <<<"$(preference AudioSetup)" || fail "AudioSetup names no JACK device: $(preference AudioSetup)"
check_saved_rate

echo "== a start without any audio device"
start_program nodevice
# The device dialog opens by itself and says why in it: no message box beside it.
# Waits up to 30 s (a loaded machine, a window manager reparenting) for a window titled title; a
# walk of the tree that meets a window going away fails this once and is tried again.
wait_title() { # title
  for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"$1\"" && return 0
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
no_dialog() { # screenshot where
  import -window root "$shots/$1.png" 2>/dev/null || true
  fail "no \"Audio & MIDI Configuration\" dialog $2 (the program $(kill -0 "$program_pid" 2>/dev/null &&
    echo "runs" || echo "ended"); stderr: $(tail -n 5 "$work/$run.err"))"
}
dialog_id() {
  xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Audio & MIDI Configuration".*/\1/p' | head -n 1
}
# Clicks the dialog's device type list; it must open (a window named "menu", never managed: a child
# of the root, where a walk of the whole tree might meet a window going away and stop short). Sets
# dx, dy to the dialog's position.
open_type_list() { # dialog screenshot
  read -r dx dy _ _ <<<"$(geometry "$1")"
  xdotool mousemove $((dx + 325)) $((dy + 112)) click 1
  for _ in $(seq 30); do
    xwininfo -root -children | grep -q '"menu"' && break
    sleep 0.1
  done
  import -window root "$shots/$2.png"
  xwininfo -root -children | grep -q '"menu"' || fail "a click on the dialog's device type list opened no menu ($2)"
}
# Clicks an item of the open list at x, y (screen) until the list closes: JUCE takes a click on an
# item only once its menu has been open a moment, which a loaded machine may not have given it.
choose_item() { # x y screenshot
  for _ in $(seq 10); do
    xdotool mousemove "$1" "$2" click 1
    for _ in $(seq 10); do
      xwininfo -root -children | grep -q '"menu"' || break 2
      sleep 0.1
    done
  done
  import -window root "$shots/$3.png"
  xwininfo -root -children | grep -q '"menu"' && fail "the dialog's device type list took no choice ($3)"
  # The device type changes on the message thread: give it a moment before the program is ended.
  sleep 1
}
wait_title "Audio & MIDI Configuration" || no_dialog window-no-device "without a device"
sleep 0.5
import -window root "$shots/window-no-device.png"
boxes=$(xwininfo -root -tree | grep -c '^ *0x[0-9a-f]* "Quorvane":' || true)
((boxes == 1)) || fail "$boxes windows titled \"Quorvane\" without a device: a message box beside the dialog"
# xwininfo lists the top-level windows topmost first: the dialog must lie above the program's window.
stacking=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "\(Quorvane\|Audio & MIDI Configuration\)".*/\1/p')
dialog=$(dialog_id)
[[ $(head -n 1 <<<"$stacking") == "$dialog" ]] || fail "the dialog $dialog is not above the window: $(xwininfo -root -children)"
# A click on the device type list opens it (a window named "menu"); ALSA, chosen there, is the
# device type the program then saves.
open_type_list "$dialog" audio-midi-configuration-types
choose_item $((dx + 210)) $((dy + 154)) audio-midi-configuration
xdotool key Escape
for _ in $(seq 50); do
  xwininfo -root -tree | grep -q '"Audio & MIDI Configuration"' || break
  sleep 0.1
done
close_program
check_stderr
grep -q 'deviceType="ALSA"' <<<"$(preference AudioSetup)" || fail "the device type chosen in the dialog was not kept: $(preference AudioSetup)"

echo "== the same under a window manager, ended by SIGTERM while the dialog is open"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start: $(cat "$work/openbox.log")"
sleep 0.5
start_program nodevice-wm
wait_title "Audio & MIDI Configuration" || no_dialog window-no-device-wm "under a window manager"
sleep 0.5
import -window root "$shots/window-no-device-wm.png"
# The window manager's stacking list, bottom to top: the dialog last.
dialog=$(dialog_id)
top=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tail -n 1)
((top == dialog)) || fail "the dialog $dialog is not the top window ($top) under a window manager"
# The window manager makes the dialog the active window (the program's window is, first): a click
# before that may open a menu that the change of focus closes again.
active_window() {
  xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*' || echo 0
}
for _ in $(seq 50); do
  (($(active_window) == dialog)) && break
  sleep 0.1
done
(($(active_window) == dialog)) ||
  fail "the dialog $dialog did not become the active window under a window manager: $(xprop -root _NET_ACTIVE_WINDOW)"
# JACK, chosen there, replaces the ALSA saved by the run before: SIGTERM with the dialog open must
# save it.
open_type_list "$dialog" audio-midi-configuration-types-wm
choose_item $((dx + 210)) $((dy + 132)) audio-midi-configuration-wm
signal_program TERM
check_stderr
grep -q 'deviceType="JACK"' <<<"$(preference AudioSetup)" || fail "the device type chosen before SIGTERM was not kept: $(preference AudioSetup)"

echo "screenshots: $shots"
echo "standalone: passed"

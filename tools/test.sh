#!/usr/bin/env bash
# Builds every target and runs every test: the normal build and its tests, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the extra stages of tools/test.d
# (ThreadSanitizer, fuzzing, the plug-in in a real host, the standalone program).
#
# The stages run side by side: their builds share one budget of $(nproc) jobs (tools/jobslot.sh),
# so the cores stay busy while a stage waits on a single long compile, a fuzzer, a host or a device.
# A tools/test.d script with the line "# Needs the normal build" starts once build/ is built. The
# packages that only some tests need (tools/test-packages.txt) install while the stages build; the
# normal build's tests and a script with the line "# Needs the test packages" wait for them. Each
# stage's output is printed in one piece when it ends, followed by its result; the script fails when
# any stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh build
source tools/ccache.sh
jobs=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-test.XXXXXX")
# sudo asks for a password here, if at all, not in the background.
if [[ $(id -u) -ne 0 ]] && ! bash tools/setup.sh test --check; then
  sudo -v
fi
(
  if bash tools/setup.sh test; then
    touch "$work/packages.done"
  else
    touch "$work/packages.failed"
  fi
) >"$work/packages.log" 2>&1 &
packages=$!
trap 'wait "$packages" || true; rm -rf "$work"' EXIT
# The shared job budget: a pipe with one byte per job, kept open here for the whole run.
export QUORVANE_JOB_FIFO="$work/jobs"
mkfifo "$QUORVANE_JOB_FIFO"
exec 8<>"$QUORVANE_JOB_FIFO"
printf '%*s' "$jobs" '' | tr ' ' '+' >&8

wait_for_test_packages() {
  until [[ -e "$work/packages.done" ]]; do
    if [[ -e "$work/packages.failed" ]]; then
      cat "$work/packages.log"
      echo "the test packages did not install"
      return 1
    fi
    sleep 1
  done
}

normal_stage() {
  if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_launcher[@]}" &&
    cmake --build build -j "$jobs"; }; then
    touch "$work/build.failed"
    return 1
  fi
  touch "$work/build.done"
  wait_for_test_packages
  cat "$work/packages.log"
  ctest --test-dir build --output-on-failure -j "$jobs"
}

sanitizer_stage() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON \
    -DQUORVANE_BENCH=OFF -DQUORVANE_DELIVERABLES=OFF "${cmake_launcher[@]}"
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

extra_stage() { # script
  if grep -q '^# Needs the normal build' "$1"; then
    until [[ -e "$work/build.done" ]]; do
      if [[ -e "$work/build.failed" ]]; then
        echo "the normal build failed"
        return 1
      fi
      sleep 1
    done
  fi
  if grep -q '^# Needs the test packages' "$1"; then
    wait_for_test_packages
  fi
  bash "$1"
}

# Runs a stage in the background, its output in its own log; its CPU time (user + system, of
# everything it ran) goes to <name>.cpu for the summary.
declare -A stage_of=() started=()
start_stage() { # name command...
  local name=$1
  shift
  (
    set +e
    (
      set -e
      "$@"
    )
    rc=$?
    times >"$work/$name.times"
    tail -n 1 "$work/$name.times" | awk '{
      cpu = 0
      for (i = 1; i <= 2; i++) { split($i, t, "m"); cpu += t[1] * 60 + t[2] }
      printf "%.0f\n", cpu }' >"$work/$name.cpu"
    exit $rc
  ) >"$work/$name.log" 2>&1 &
  stage_of[$!]=$name
  started[$name]=$SECONDS
}

start_stage build normal_stage
start_stage build-asan sanitizer_stage
for extra in tools/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  start_stage "$(basename "$extra" .sh)" extra_stage "$extra"
done

passed=0
failed=()
summary=()
while ((${#stage_of[@]})); do
  rc=0
  wait -n -p pid "${!stage_of[@]}" || rc=$?
  name=${stage_of[$pid]}
  unset "stage_of[$pid]"
  seconds=$((SECONDS - started[$name]))
  cpu=$(cat "$work/$name.cpu" 2>/dev/null || echo "?")
  echo "== $name"
  cat "$work/$name.log"
  if ((rc == 0)); then
    echo "== $name: passed in $seconds s (CPU $cpu s)"
    passed=$((passed + 1))
  else
    echo "== $name: FAILED (exit $rc) after $seconds s (CPU $cpu s)"
    failed+=("$name")
  fi
  summary+=("$(printf '%-12s %-7s %5d s wall %6s s CPU' "$name" "$( ((rc == 0)) && echo passed || echo FAILED)" "$seconds" "$cpu")")
done

printf '%s\n' "${summary[@]}"
echo "total: $SECONDS s"
if ((${#failed[@]})); then
  echo "stages: $passed passed, ${#failed[@]} failed (${failed[*]})"
  exit 1
fi
echo "stages: $passed passed, 0 failed"

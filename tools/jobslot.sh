#!/usr/bin/env bash
# Compiler and linker launcher (set by tools/ccache.sh) that lets builds running side by side share
# one job budget: tools/test.sh sets QUORVANE_JOB_SLOT_DIR to a folder and QUORVANE_JOB_SLOTS to the
# number of jobs; each compile or link then first takes one of that many lock files there and holds
# it (file descriptor 9, inherited by the command) until it ends. Without them it only runs the
# command, so a tree configured by tools/test.sh builds as usual by hand.
dir=${QUORVANE_JOB_SLOT_DIR:-}
slots=${QUORVANE_JOB_SLOTS:-0}
if [[ -z $dir || ! -d $dir ]] || ((slots < 1)); then
  exec "$@"
fi
start=$((RANDOM % slots))
while :; do
  for ((k = 0; k < slots; k++)); do
    exec 9>>"$dir/slot$(((start + k) % slots))"
    flock -n 9 && exec "$@"
    exec 9>&-
  done
  sleep 0.05
done

#!/usr/bin/env bash
# Compiler and linker launcher (set by tools/ccache.sh) that lets builds running side by side share
# one job budget, as make's job server does: tools/test.sh names in QUORVANE_JOB_FIFO a pipe holding
# one byte per job; each compile or link takes a byte (waiting while there is none), runs, and puts
# the byte back. Without that pipe it only runs the command, so a tree configured by tools/test.sh
# builds as usual by hand.
fifo=${QUORVANE_JOB_FIFO:-}
if [[ -z $fifo || ! -p $fifo ]]; then
  exec "$@"
fi
exec 9<>"$fifo"
IFS= read -r -n 1 -u 9 token
"$@" 9>&-
rc=$?
printf '%s' "$token" >&9
exit $rc

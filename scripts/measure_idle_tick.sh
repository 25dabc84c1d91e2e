#!/bin/sh
# Measures whether the idle tick keeps up with 115200 bit/s of continuous
# input over a pseudo-terminal for 10 s (bench/idle_tick_pty_bench.cpp).
# Prints the bytes written and stored in ring 0 (dropped_bytes should be 0),
# the largest backlog and the mean idle tick interval.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j 2 --target idle_tick_pty_bench
QT_QPA_PLATFORM=offscreen "$build/bench/idle_tick_pty_bench" "$@"

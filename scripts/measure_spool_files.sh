#!/bin/sh
# Measures the settings and spool files (bench/spool_file_bench.cpp): the
# configuration file written as at exit with its flush to disk (worst_ms
# should stay at or below 5), the pace of a 60 s playback (deviation_pct
# within +-2) and recording of 20 s of continuous input at 115200 bit/s
# (lost_or_changed_bytes and extra_bytes should be 0). QD_BENCH_DIR is the
# folder written to (default: the build folder, on the disk).
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j 2 --target spool_file_bench
export QD_BENCH_DIR=${QD_BENCH_DIR:-$build}
QT_QPA_PLATFORM=offscreen "$build/bench/spool_file_bench" "$@"

#!/bin/sh
# The transfer jobs against kmx-sim on a paced line (--pace: every byte takes
# ten bit times at the rate in use, both ways, as on a real line), each
# started as the user starts it: port configuration (to 57600 and back, each
# ending with the port reopened), operating mode, KMX-D inclusion list of 7
# and of 199 lines, memory test (its overlay download), KMX-B overlay plus
# list of 199 lines. Per job: bytes each way, their wire time, the waits the
# job or the unit prescribes, the job time and (job time - waits) / wire
# time, the median and the worst of the runs; then where the time beyond the
# wire went (press to first byte, acknowledgement to the next line, last
# byte to the end, waiting for answers).
#
# Usage: scripts/measure_transfers.sh [runs] (default 5)
# BUILD_DIR names the build folder (default build/, the default preset: the ci
# and asan presets build no probes); the probe and the simulator are built
# first. QD_PROBE_JOB=TEXT[|TEXT] runs only the jobs whose names hold one of
# the texts; QD_PROBE_TRACE=FILE keeps every byte written and read, with its
# time, and each job's press and end.
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
[ -f "$build/build.ninja" ] || cmake --preset default -S "$here" >/dev/null || exit 1
nice -n 10 cmake --build "$build" --target transfer_jobs_probe kmx-sim standin-overlays >/dev/null || exit 1
out=$(mktemp)
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/transfer_jobs_probe" "$build/kmx-sim" \
  "$build/standin-overlays" "${1:-5}" > "$out" 2>&1
rc=$?
grep -v "This plugin does not support\|XDG_RUNTIME_DIR" "$out"
rm -f "$out"
exit $rc

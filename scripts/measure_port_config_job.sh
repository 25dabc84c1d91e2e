#!/bin/sh
# The port-configuration job against kmx-sim at 38400 bit/s, N runs (default
# 10), timed inside the program: the tool's own share (press to the first
# byte sent, acknowledgement to the success line), the round trip through
# the unit, and the delays the job prescribes (the half second before the
# reopen, the two ticks before the panel closes).
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/port_config_job_probe" "$build/kmx-sim" "${1:-10}" 2>&1 |
  grep -v "This plugin does not support"

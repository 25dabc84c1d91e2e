#!/bin/sh
# Times a KMX-B inclusion-list job against kmx-sim (199 list lines): the
# Programming Overlay download and the list download, each against the wire
# time of every byte both ways at 38400 bit/s plus the unit's erase time.
# Usage: scripts/measure_bootloader.sh [runs] (default 3)
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
runs=${1:-3}
export QT_QPA_PLATFORM=offscreen
for i in $(seq "$runs"); do
  "$build/tests/e2e_bootloader_test" --gtest_also_run_disabled_tests \
    --gtest_filter='*DISABLED_KmxBFullListAgainstWireTime*' | grep '\[ timing \]'
done

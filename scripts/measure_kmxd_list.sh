#!/bin/sh
# Times a full KMX-D inclusion list (199 lines) sent to kmx-sim through the
# page's Send button, against the wire time of every byte both ways at
# 38400 bit/s. Usage: scripts/measure_kmxd_list.sh [runs] (default 3)
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
export QT_QPA_PLATFORM=offscreen
for i in $(seq "${1:-3}"); do
  "$build/tests/e2e_inclusion_test" --gtest_also_run_disabled_tests \
    --gtest_filter='*DISABLED_FullListAgainstTheWireTime*' | grep 'KMX-D transfer of'
done

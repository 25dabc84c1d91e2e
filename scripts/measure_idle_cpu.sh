#!/bin/sh
# Processor use of the running program with no port open over N seconds
# (default 30), under Xvfb: user + system time from /proc, as a percentage of
# one core.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
exe=$qd
secs=${1:-30}
shift 2>/dev/null || true
dir=$(mktemp -d)
xvfb-run -a -s "-screen 0 1280x860x24" sh -c '
  exe=$0; secs=$1; dir=$2; shift 2
  "$exe" --config-dir "$dir" "$@" &
  pid=$!
  sleep 3
  t0=$(awk "{print \$14+\$15}" /proc/$pid/stat)
  sleep "$secs"
  t1=$(awk "{print \$14+\$15}" /proc/$pid/stat)
  kill -TERM $pid; wait $pid || true
  hz=$(getconf CLK_TCK)
  awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" "BEGIN { printf \"CPU over %d s: %.2f s = %.2f %% of one core\n\", s, (b-a)/hz, 100*(b-a)/hz/s }"
' "$exe" "$secs" "$dir" "$@"

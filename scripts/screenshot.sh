#!/bin/sh
# Takes a screenshot of Quaydesk under Xvfb: scripts/screenshot.sh OUT.png [seconds] [quaydesk args...]
# Needs xvfb, x11-apps (xwd) and imagemagick. SCREEN=WxH sets the screen size (default 1920x1080).
set -e
out=${1:?usage: screenshot.sh OUT.png [seconds] [args...]}
wait_s=${2:-3}
shift; [ $# -gt 0 ] && shift
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
exe=$qd
xvfb-run -a -s "-screen 0 ${SCREEN:-1920x1080}x24" sh -c '
  "$0" "$@" &
  pid=$!
  sleep '"$wait_s"'
  xwd -root -silent > /tmp/qd-shot.xwd
  kill -TERM $pid; wait $pid || true
' "$exe" "$@"
/usr/bin/convert /tmp/qd-shot.xwd "$out"
echo "$out"

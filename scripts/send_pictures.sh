#!/bin/sh
# Pictures of a port-configuration send as the user sees it (the unsent
# edits, the job waiting on a dropped acknowledgement, the failure, the job
# succeeding, after it), taken under Xvfb into a folder.
# Usage: scripts/send_pictures.sh [folder] (default /tmp/quaydesk-send-pictures)
# Needs xvfb, x11-apps (xwd) and imagemagick.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
out=${1:-/tmp/quaydesk-send-pictures}
mkdir -p "$out"
QD_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/tests/e2e_transfer_test" --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_PicturesOfASend'
ls "$out"

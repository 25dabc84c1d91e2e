#!/bin/sh
# Pictures of a verified send as the user sees it (the changes pop-up before
# a port configuration is sent, the connection log after the unit's read-back
# agreed, and after an inclusion list the unit did not keep), taken under
# Xvfb into a folder.
# Usage: scripts/verify_pictures.sh [folder] (default /tmp/quaydesk-verify-pictures)
# Needs xvfb, x11-apps (xwd) and imagemagick.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
out=${1:-/tmp/quaydesk-verify-pictures}
mkdir -p "$out"
QD_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/tests/e2e_verify_test" --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_PicturesOfAVerifiedSend'
ls "$out"

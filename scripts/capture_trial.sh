#!/bin/sh
# A by-hand trial of timed capture: a --demo session recorded with
# --batch capture for SECONDS (default 120), then opened and played (1x,
# 10x, pause, step, the slider, fastest), and a live session of as long
# saved as a support capsule, reported on and opened in a program started
# afresh; pictures and what the user reads go to a folder.
# Usage: scripts/capture_trial.sh [folder] [seconds] (default /tmp/quaydesk-capture-trial, 120)
# Needs xvfb, x11-apps (xwd) and imagemagick.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
out=${1:-/tmp/quaydesk-capture-trial}
seconds=${2:-120}
mkdir -p "$out/config"
QT_QPA_PLATFORM=offscreen "$qd" --demo --config-dir "$out/config" --batch capture "$out/demo.qdcap" \
  --seconds "$seconds"
ls -l "$out/demo.qdcap"
QD_TRIAL_CAPTURE="$out/demo.qdcap" QD_TRIAL_SECONDS="$seconds" QD_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/e2e_capture_test" --gtest_also_run_disabled_tests \
  --gtest_filter='*DISABLED_TrialOfARecordedSession'
ls -l "$out"

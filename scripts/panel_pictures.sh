#!/bin/sh
# Pictures of the demo with each floating panel shown in turn (the main
# panel beside it), in a colour scheme and on a screen of a size, taken
# under Xvfb into a folder: a settings file per picture names the panel.
# Usage: scripts/panel_pictures.sh [folder] (default /tmp/quaydesk-panel-pictures)
# SCHEME=0..3 (Desktop, Day, Dusk, Night; default 3), SCREEN=WxH (default
# 1366x768). Needs xvfb, x11-apps (xwd) and imagemagick.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
out=${1:-/tmp/quaydesk-panel-pictures}
mkdir -p "$out"
# window number, name, and whether the sentence monitor is open
for panel in "2 port-status 0" "6 connection 0" "7 unit-information 0" "8 unit-port-status 0" \
  "9 simulation 0" "0 sentence-monitor 1"; do
  set -- $panel
  dir=$(mktemp -d)
  printf '_Version = 2.140\r\n_ColourScheme = %s\r\n_SentenceMonitor = %s\r\n' "${SCHEME:-3}" "$3" > "$dir/Quaydesk.ini"
  [ "$1" != 0 ] && printf '_Window, %2d = 1, 0, 0, 0, 0, 0, 0, 0, 0\r\n' "$1" >> "$dir/Quaydesk.ini"
  SCREEN=${SCREEN:-1366x768} "$here/scripts/screenshot.sh" "$out/$2.png" 6 --config-dir "$dir" --demo > /dev/null
  rm -rf "$dir"
done
ls "$out"

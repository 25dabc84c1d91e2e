#!/bin/sh
# Builds and starts Quaydesk. Without arguments it runs against the simulated
# unit (--demo); any arguments go to the program (e.g. --port 1).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-deps.sh"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build" --target quaydesk kmx-sim standin-overlays
if [ $# -eq 0 ]; then set -- --demo; fi
exec "$here/build/quaydesk" "$@"

#!/bin/sh
# Builds the Debian package of Quaydesk from the default build (build/) and
# prints its path. Install it with: sudo apt install ./build/quaydesk_*.deb
# Its library dependencies are found by dpkg-shlibdeps.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-deps.sh"
# CPack's Debian generator finds the programs with file(1) and their
# dependencies with dpkg-shlibdeps (dpkg-dev).
missing=""
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build" ${JOBS:+-j "$JOBS"}
cd "$here/build"
cpack -G DEB >/dev/null
ls -t "$here"/build/quaydesk_*.deb | head -n 1

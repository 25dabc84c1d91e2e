#!/bin/sh
# Builds the Debian package of Quaydesk from the default build (build/) and
# prints its path. Install it with: sudo apt install ./build/quaydesk_*.deb
# Its library dependencies are found by dpkg-shlibdeps.
#   scripts/package.sh             for this machine (amd64)
#   scripts/package.sh arm64|armhf for a Raspberry Pi: cross-built, with the
#                                  tests, in build-ARCH/ inside a bookworm
#                                  root (scripts/cross.sh; needs root)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "" | amd64) ;;
  arm64 | armhf)
    arch=$1
    "$here/scripts/cross.sh" "$arch" sh -c "cmake --preset $arch >/dev/null && \
      cmake --build --preset $arch \${JOBS:+-j \$JOBS} && cd build-$arch && cpack -G DEB >/dev/null" >&2
    ls -t "$here"/build-"$arch"/quaydesk_*_"$arch".deb | head -n 1
    exit 0
    ;;
  *) echo "usage: $0 [arm64|armhf]" >&2; exit 2 ;;
esac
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

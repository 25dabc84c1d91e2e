#!/bin/sh
# Installs what Quaydesk needs from Debian's packages (Debian 12), only what is missing.
set -e
pkgs="cmake ninja-build g++ clang libclang-rt-14-dev clang-format qt6-base-dev qt6-base-dev-tools libgl-dev \
libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth ccache \
libzip-dev poppler-utils"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing

#!/bin/sh
# Makes (once) a Debian 12 root for the Raspberry Pi builds: amd64 build
# tools with the arm64 and armhf cross compilers and Qt 6 libraries beside
# them (Debian's multiarch), made with mmdebstrap. The host's own package
# architectures are never changed: only the root's are. Prints the root's
# path. A root whose package list is the same as this script's is kept
# and used again; QD_CROSS_ROOT sets where (default
# /var/cache/quaydesk-ci/bookworm-cross, or ~/.cache/... when not root).
set -e
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
default=/var/cache/quaydesk-ci/bookworm-cross
[ "$(id -u)" -eq 0 ] || default="${XDG_CACHE_HOME:-$HOME/.cache}/quaydesk-ci/bookworm-cross"
root=${QD_CROSS_ROOT:-$default}

pkgs="build-essential cmake ninja-build ccache dpkg-dev file xvfb xauth \
qt6-base-dev qt6-base-dev-tools libgl-dev pkg-config libzip-dev poppler-utils"
for arch in arm64 armhf; do
  pkgs="$pkgs crossbuild-essential-$arch qt6-base-dev:$arch libgl-dev:$arch libgtest-dev:$arch libgmock-dev:$arch \
libqt6widgets6:$arch libqt6network6:$arch libzip-dev:$arch"
done
stamp=$(printf '%s\n' "$pkgs" | sha256sum | cut -c1-16)
if [ -f "$root/.quaydesk-root" ] && [ "$(cat "$root/.quaydesk-root")" = "$stamp" ]; then
  echo "$root"
  exit 0
fi

# A root made for an older list gets what the list adds (its build cache
# stays).
if [ -f "$root/.quaydesk-root" ]; then
  # shellcheck disable=SC2086 # one word per package
  chroot "$root" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $pkgs && \
    apt-get clean" >&2
  echo "$stamp" >"$root/.quaydesk-root"
  echo "$root"
  exit 0
fi

missing=""
for p in mmdebstrap qemu-user-static; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq >&2
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >&2
fi

rm -rf "$root.new"
mkdir -p "$(dirname "$root")"
mode=root
[ "$(id -u)" -eq 0 ] || mode=unshare
mmdebstrap --mode=$mode --variant=apt --architectures=amd64,arm64,armhf \
  --include="$(printf '%s' "$pkgs" | tr -s ' ' ',')" \
  bookworm "$root.new" >&2
echo "$stamp" >"$root.new/.quaydesk-root"
rm -rf "$root"
mv "$root.new" "$root"
echo "$root"

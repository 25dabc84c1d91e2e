#!/bin/sh
# Builds libzip for 64-bit Windows (a DLL, deflate through Debian's mingw
# zlib, libz-mingw-w64-dev; no encryption, bzip2 or lzma) from Debian's
# libzip source with mingw-w64, and installs it under QD_LIBZIP_MINGW_CACHE
# (default /var/cache/quaydesk-ci/libzip-mingw)/install. A finished build
# is kept there and reused: the script then only prints its path. JOBS
# (default 8) sets the build's parallel jobs. Prints the install path last.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QD_LIBZIP_MINGW_CACHE:-/var/cache/quaydesk-ci/libzip-mingw}
jobs=${JOBS:-8}
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

need="g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev libzip-dev dpkg-dev cmake ninja-build"
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi

# The source is the one of the machine's own libzip, so that the Windows
# build and the Linux build use the same version.
version=$(dpkg-query -W -f='${source:Version}' libzip-dev)
stamp="libzip $version; $(sha256sum "$0" "$here/cmake/x86_64-w64-mingw32.cmake" | cut -c1-16 | tr '\n' ' ')"
if [ -f "$cache/install/.stamp" ] && [ "$(cat "$cache/install/.stamp")" = "$stamp" ]; then
  echo "$cache/install"
  exit 0
fi

mkdir -p "$cache"
cd "$cache"
if [ ! -f "src/.unpacked-$version" ]; then
  # apt-get source needs the deb-src lines of the machine's Debian.
  if ! apt-get source --print-uris libzip="$version" >/dev/null 2>&1; then
    list=/etc/apt/sources.list.d/quaydesk-deb-src.sources
    suites=$(. /etc/os-release && echo "$VERSION_CODENAME $VERSION_CODENAME-updates")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suites" | $SUDO tee "$list" >/dev/null
    $SUDO apt-get update -qq
  fi
  rm -rf src fetch
  mkdir fetch
  (cd fetch && apt-get source -qq libzip="$version" >/dev/null)
  mv "$(find fetch -mindepth 1 -maxdepth 1 -type d -name 'libzip-*')" src
  rm -rf fetch
  touch "src/.unpacked-$version"
fi

rm -rf install build
launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache"
QD_QT_MINGW="" cmake -G Ninja -S src -B build \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$cache/install" \
  -DBUILD_SHARED_LIBS=ON \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  $launcher >build.log 2>&1 || { tail -n 40 build.log; exit 1; }
cmake --build build -j "$jobs" >>build.log 2>&1 || { tail -n 40 build.log; exit 1; }
cmake --install build >>build.log 2>&1 || { tail -n 40 build.log; exit 1; }
echo "$stamp" >install/.stamp
echo "$cache/install"

#!/bin/sh
# Builds Qt for 64-bit Windows (Core, Gui, Widgets, Network) from Debian's
# qt6-base source with mingw-w64, against the machine's own Qt tools (moc,
# rcc, uic), and installs it under QD_QT_MINGW_CACHE (default
# /var/cache/quaydesk-ci/qt6-mingw)/install. A finished build is kept there
# and reused: the script then only prints its path. JOBS (default 8) sets
# the build's parallel jobs. Prints the install path last.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QD_QT_MINGW_CACHE:-/var/cache/quaydesk-ci/qt6-mingw}
jobs=${JOBS:-8}
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

need="g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev qt6-base-dev qt6-base-dev-tools cmake ninja-build"
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi

# The source is the one of the machine's own Qt, whose tools the build uses.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
stamp="qt6-base $version; $(sha256sum "$0" "$here/cmake/x86_64-w64-mingw32.cmake" | cut -c1-16 | tr '\n' ' ')"
if [ -f "$cache/install/.stamp" ] && [ "$(cat "$cache/install/.stamp")" = "$stamp" ]; then
  echo "$cache/install"
  exit 0
fi

mkdir -p "$cache"
cd "$cache"
if [ ! -f "src/.unpacked-$version" ]; then
  # apt-get source needs the deb-src lines of the machine's Debian.
  if ! apt-get source --print-uris qt6-base="$version" >/dev/null 2>&1; then
    list=/etc/apt/sources.list.d/quaydesk-deb-src.sources
    suites=$(. /etc/os-release && echo "$VERSION_CODENAME $VERSION_CODENAME-updates")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suites" | $SUDO tee "$list" >/dev/null
    $SUDO apt-get update -qq
  fi
  rm -rf src fetch
  mkdir fetch
  (cd fetch && apt-get source -qq qt6-base="$version" >/dev/null)
  mv "$(find fetch -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')" src
  rm -rf fetch
  touch "src/.unpacked-$version"
fi

# A build folder left by an earlier run is built on, not started afresh.
rm -rf install
# No OpenGL (Qt paints with its raster engine), no SQL, D-Bus, printing or
# OpenSSL, no tablets (Debian's source leaves out the Wintab header); the
# image formats, fonts and regular expressions from Qt's own copies.
launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
QD_QT_MINGW="" cmake -G Ninja -S src -B build \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$cache/install" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_opengl=OFF -DINPUT_opengl=no \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_openssl=OFF -DINPUT_openssl=no \
  -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_tabletevent=OFF $launcher >build.log 2>&1 || { tail -n 40 build.log; exit 1; }
cmake --build build -j "$jobs" >>build.log 2>&1 || { tail -n 40 build.log; exit 1; }
cmake --install build >>build.log 2>&1 || { tail -n 40 build.log; exit 1; }
echo "$stamp" >install/.stamp
# The build folder stays: a changed configure line rebuilds only what it
# changes.
echo "$cache/install"

#!/bin/sh
# Builds the Debian package of Quaydesk from the default build (build/) and
# prints its path. Install it with: sudo apt install ./build/quaydesk_*.deb
# Its library dependencies are found by dpkg-shlibdeps.
#   scripts/package.sh             for this machine (amd64)
#   scripts/package.sh arm64|armhf for a Raspberry Pi: cross-built, with the
#                                  tests, in build-ARCH/ inside a bookworm
#                                  root (scripts/cross.sh; needs root)
#   scripts/package.sh windows     the Windows installer
#                                  build-windows/quaydesk-VERSION-setup.exe
#                                  (NSIS) and the same files as
#                                  build-windows/quaydesk-VERSION-windows.zip,
#                                  from the Windows build (cmake --preset
#                                  windows, Qt from scripts/qt-mingw.sh); the
#                                  Qt libraries and plugins and the compiler's
#                                  run-time libraries the program needs are
#                                  found from the DLLs each file imports.
#                                  Prints the installer's path last.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
package_windows() {
  QD_QT_MINGW=${QD_QT_MINGW:-$("$here/scripts/qt-mingw.sh" | tail -n 1)}
  export QD_QT_MINGW
  cmake --preset windows -S "$here" >/dev/null
  cmake --build "$here/build-windows" --target quaydesk ${JOBS:+-j "$JOBS"}
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$here/build-windows/CMakeCache.txt")
  stage="$here/build-windows/package"
  rm -rf "$stage"
  cmake --install "$here/build-windows" --prefix "$stage" >/dev/null
  # The platform plugins (windows for the screen, offscreen for --batch)
  # and the styles; the rest of what is needed follows from the imports.
  for kind in platforms styles; do
    mkdir -p "$stage/bin/$kind"
    for plugin in "$QD_QT_MINGW/plugins/$kind"/*.dll; do
      case "$plugin" in *d.dll) [ -f "${plugin%d.dll}.dll" ] && continue ;; esac
      cp "$plugin" "$stage/bin/$kind/"
    done
  done
  search="$QD_QT_MINGW/bin /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib"
  todo=$(find "$stage/bin" -name '*.exe' -o -name '*.dll')
  while [ -n "$todo" ]; do
    next=""
    for file in $todo; do
      for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        [ -f "$stage/bin/$dll" ] && continue
        for dir in $search; do
          if [ -f "$dir/$dll" ]; then
            cp "$dir/$dll" "$stage/bin/"
            next="$next $stage/bin/$dll"
            break
          fi
        done
        # Not found: a DLL of Windows itself.
      done
    done
    todo=$next
  done
  find "$stage/bin" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded
  cp "$here/README.md" "$stage/share/quaydesk/README.md"
  # The simulator's stand-in overlays for the demo, as kmx-sim of the Linux
  # build writes them (build-ci/, made when missing).
  if [ ! -d "$here/build-ci/standin-overlays" ]; then
    cmake --preset ci -S "$here" >/dev/null
    cmake --build "$here/build-ci" --target standin-overlays ${JOBS:+-j "$JOBS"}
  fi
  mkdir -p "$stage/share/quaydesk/standin-overlays"
  cp "$here"/build-ci/standin-overlays/*.s19 "$stage/share/quaydesk/standin-overlays/"
  setup="$here/build-windows/quaydesk-$version-setup.exe"
  zip="$here/build-windows/quaydesk-$version-windows.zip"
  makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" "$here/packaging/windows/quaydesk.nsi" >/dev/null
  rm -f "$zip"
  (cd "$stage/.." && rm -rf "quaydesk-$version" && cp -R package "quaydesk-$version" &&
    zip -qr "$zip" "quaydesk-$version" && rm -rf "quaydesk-$version")
  echo "$zip"
  echo "$setup"
}
case "${1:-}" in
  "" | amd64) ;;
  arm64 | armhf)
    arch=$1
    "$here/scripts/cross.sh" "$arch" sh -c "cmake --preset $arch >/dev/null && \
      cmake --build --preset $arch \${JOBS:+-j \$JOBS} && cd build-$arch && cpack -G DEB >/dev/null" >&2
    ls -t "$here"/build-"$arch"/quaydesk_*_"$arch".deb | head -n 1
    exit 0
    ;;
  windows)
    package_windows
    exit 0
    ;;
  *) echo "usage: $0 [arm64|armhf|windows]" >&2; exit 2 ;;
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

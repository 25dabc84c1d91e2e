#!/bin/sh
# The Windows build and its tests, on Debian: Qt for Windows from
# scripts/qt-mingw.sh and libzip from scripts/libzip-mingw.sh (kept in
# their caches), Quaydesk and its unit tests
# cross-built with mingw-w64 (build-windows/), every unit test program that
# needs no pseudo-terminal run under Wine, then `quaydesk.exe --batch
# identify` against kmx-sim through Wine's COM5 (a pseudo-terminal behind
# it) and with --demo, and with PACKAGE=1 the installer made, installed under Wine and its
# program run. The simulator and the stand-in overlays come from the Linux
# build (build-ci/, made when missing). Prints each stage's wall time.
#
# What Wine cannot show (it reports no framing, parity or break errors, and
# no pulled adapter) is tested against a model of the COM port calls in
# tests/win32_serial_test.cpp, which runs here and in the Linux suite.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

times=""
stage_name=""
stage_start=0
stage() {
  now=$(date +%s)
  [ -n "$stage_name" ] && times="$times$(printf '%-22s %5d s' "$stage_name" $((now - stage_start)))
"
  stage_name=$1
  stage_start=$now
  [ -n "$1" ] && echo "== $1"
  return 0
}
sim_pid=""
cleanup() {
  status=$?
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$WINEPREFIX" ] && wineserver -k 2>/dev/null
  stage ""
  printf '== windows: wall time per stage\n%s' "$times"
  exit "$status"
}
trap cleanup EXIT

stage "windows dependencies"
need="g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine nsis zip googletest"
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi

stage "qt for windows"
QD_QT_MINGW=$(JOBS=$jobs ./scripts/qt-mingw.sh | tail -n 1)
export QD_QT_MINGW

stage "libzip for windows"
QD_LIBZIP_MINGW=$(JOBS=$jobs ./scripts/libzip-mingw.sh | tail -n 1)
export QD_LIBZIP_MINGW

stage "windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
if [ ! -x build-ci/kmx-sim ] || [ ! -d build-ci/standin-overlays ]; then
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j "$jobs" --target kmx-sim standin-overlays
fi
mkdir -p build-windows/standin-overlays
cp build-ci/standin-overlays/*.s19 build-windows/standin-overlays/

stage "windows tests (wine)"
export WINEPREFIX="$here/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:$QD_QT_MINGW/bin;Z:$QD_LIBZIP_MINGW/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
# The server runs until the end, quiet: one a wine command starts itself
# writes its object dump to that command's standard error when it ends.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1
# Debian's Wine gives programs none of its own fonts (fonts-wine), so the
# dialog font (MS Shell Dlg, Tahoma) falls back to the first font the
# system has, DejaVu Math TeX Gyre, in which Qt's line edits show no text.
# Tahoma in the prefix's font folder is found.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
ctest --preset windows -j "$jobs"

stage "windows identify (wine)"
# kmx-sim on a pseudo-terminal, which Wine gives the program as COM5.
fifo=build-windows/sim-control
rm -f "$fifo" build-windows/sim-out
mkfifo "$fifo"
build-ci/kmx-sim --pty --serial 4711 <"$fifo" >build-windows/sim-out 2>&1 &
sim_pid=$!
exec 7>"$fifo"
for _ in 1 2 3 4 5 6 7 8 9 10; do
  [ -s build-windows/sim-out ] && break
  sleep 0.2
done
pty=$(head -n 1 build-windows/sim-out)
case "$pty" in /dev/*) ;; *) echo "kmx-sim reported no pseudo-terminal: $pty"; exit 1 ;; esac
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$pty" /f >/dev/null 2>&1
# A new server maps the ports the registry names.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p >/dev/null 2>&1
identify() {
  # Windows ends the program's lines in CR LF.
  timeout 120 wine "$1" --batch identify --port 5 --config-dir 'C:\quaydesk-identify' | tr -d '\r' >build-windows/identify.out
  cat build-windows/identify.out
  grep -qx 'product: KMX-D' build-windows/identify.out
  grep -qx 'serialNumber: 4711' build-windows/identify.out
  grep -qx 'port: 5' build-windows/identify.out
  # The simulator agrees: its port runs at the rate the program found.
  echo state >&7
  sleep 0.5
  baud=$(sed -n 's/.* baud=\([0-9]*\) .*/\1/p' build-windows/sim-out | tail -n 1)
  grep -qx "baud: $baud" build-windows/identify.out
}
# The demo: the simulated unit inside the program, on every platform's
# terms but Windows' own (no pseudo-terminal).
demo() {
  timeout 120 wine "$1" --demo --batch identify --config-dir 'C:\quaydesk-demo' | tr -d '\r' >build-windows/demo.out
  grep -qx 'product: KMX-D' build-windows/demo.out
  grep -qx 'device: demo:kmx-sim' build-windows/demo.out
  echo "demo identified: $(grep '^serialNumber:' build-windows/demo.out)"
}
identify build-windows/quaydesk.exe
demo build-windows/quaydesk.exe

if [ "${PACKAGE:-0}" = 1 ]; then
  stage "windows installer (wine)"
  setup=$(./scripts/package.sh windows | tail -n 1)
  ls -l "$setup" "${setup%-setup.exe}-windows.zip"
  # A silent install into the Wine prefix, then the installed program.
  timeout 300 wine "$setup" /S
  installed="$WINEPREFIX/drive_c/Program Files/Quaydesk/bin/quaydesk.exe"
  [ -f "$installed" ]
  [ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quaydesk/Quaydesk.lnk" ]
  # Without WINEPATH: the installed program has all it needs beside it.
  WINEPATH="" identify "$installed"
  WINEPATH="" demo "$installed"
fi
echo quit >&7
exec 7>&-
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
stage ""

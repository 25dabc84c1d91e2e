#!/bin/sh
# Checks a Raspberry Pi package (scripts/package.sh arm64|armhf):
#   scripts/check-package.sh DEB PROGRAM...
# Its Depends, found by dpkg-shlibdeps, must name the same packages as those
# of the same programs built for this machine (PROGRAM..., e.g.
# build-ci/quaydesk; the versions may differ by architecture: armhf's
# libgcc-s1 has its symbols from 3.5) and name Qt 6;
# and apt in the bookworm root, for the package's own architecture, must
# take it with the libraries of that architecture it depends on.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
arch=$(dpkg-deb -f "$deb" Architecture)
depends=$(dpkg-deb -f "$deb" Depends)
echo "$(basename "$deb"): Architecture: $arch"
echo "  Depends: $depends"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: quaydesk\n\nPackage: quaydesk\nArchitecture: any\n' >"$work/debian/control"
args=""
for p in "$@"; do args="$args -e$(cd "$(dirname "$p")" && pwd)/$(basename "$p")"; done
# shellcheck disable=SC2086 # one word per program
native=$(cd "$work" && dpkg-shlibdeps -O $args 2>/dev/null | sed 's/^shlibs:Depends=//')
echo "  this machine's: $native"
names() { printf '%s\n' "$1" | sed 's/ ([^)]*)//g'; }
[ "$(names "$depends")" = "$(names "$native")" ] ||
  { echo "the $arch package depends on other packages than this machine's programs" >&2; exit 1; }
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6; do
  case "$depends" in *"$lib "*) ;; *) echo "Depends names no $lib" >&2; exit 1 ;; esac
done
"$here/scripts/cross.sh" "$arch" apt-get install -s "$deb" >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt" >&2; exit 1; }
grep -q "^Inst quaydesk .*\[$arch\]\|^Inst quaydesk:$arch " "$work/apt.txt" || { cat "$work/apt.txt" >&2; exit 1; }
echo "  apt in the bookworm root takes it for $arch: $(grep '^Inst quaydesk' "$work/apt.txt")"

#!/bin/sh
# Runs a command for a Raspberry Pi architecture inside the bookworm root
# that scripts/cross-root.sh makes, with the checkout at the same path:
#   scripts/cross.sh arm64|armhf COMMAND [ARG...]
# e.g. scripts/cross.sh arm64 cmake --preset arm64
# QD_CROSS_USER=nobody runs the command as that user; QD_TIME_FACTOR (3
# unless set) tells the tests how much slower emulated programs run.
# The command runs as root of a private user namespace (users 0-65535 as
# on the host) with its own mount table, processes and /tmp, and with
# qemu-user registered for the architecture's programs in a binfmt_misc of
# that namespace alone: nothing outside the run changes, and the host's
# binfmt registrations (if any) are neither used nor touched. Needs Linux
# 6.7 or later (binfmt_misc in a user namespace), and root.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
arch=$1
shift
case "$arch" in
  arm64) qemu=aarch64 ;;
  armhf) qemu=arm ;;
  *) echo "usage: $0 arm64|armhf COMMAND [ARG...]" >&2; exit 2 ;;
esac
[ "$#" -gt 0 ] || { echo "usage: $0 arm64|armhf COMMAND [ARG...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: run as root (sudo): it maps the users of a private namespace" >&2; exit 2; }
root=$("$here/scripts/cross-root.sh")
conf=/usr/lib/binfmt.d/qemu-$qemu.conf
magic=$(sed -n "s/^:qemu-$qemu:M::\([^:]*\):\([^:]*\):.*/\1:\2/p" "$conf")
if [ -z "$magic" ] || [ ! -x "/usr/bin/qemu-$qemu-static" ]; then
  echo "$0: no qemu-$qemu-static" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The inner script gets the command as its arguments, the rest through
# its environment.
cat >"$work/inner.sh" <<'INNER'
set -e
mount --make-rprivate /
mount -t proc proc /proc
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
printf ':qemu-%s:M::%s:/usr/bin/qemu-%s-static:F\n' "$QD_QEMU" "$QD_MAGIC" "$QD_QEMU" \
  >/proc/sys/fs/binfmt_misc/register
mount --rbind /dev "$QD_ROOT/dev"
mount -t proc proc "$QD_ROOT/proc"
mount --rbind /sys "$QD_ROOT/sys"
mount -t tmpfs -o mode=1777 tmpfs "$QD_ROOT/tmp"
mkdir -p "$QD_ROOT$QD_HERE"
mount --bind "$QD_HERE" "$QD_ROOT$QD_HERE"
exec chroot "$QD_ROOT" /usr/sbin/runuser -u "${QD_CROSS_USER:-root}" -- /usr/bin/env HOME=/root \
  CCACHE_DIR=/var/cache/ccache QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" QD_TIME_FACTOR="$QD_TIME_FACTOR" \
  /bin/sh -c 'cd "$0" && exec "$@"' "$QD_HERE" "$@"
INNER
# Tests that time the program on the real clock allow for its pace under
# qemu-user (tests/support/EndToEnd.h).
export QD_QEMU="$qemu" QD_MAGIC="$magic" QD_ROOT="$root" QD_HERE="$here" QD_TIME_FACTOR="${QD_TIME_FACTOR:-3}"
mkfifo "$work/go"
# The namespace's process waits until its users are mapped (as root, the
# map may give it the host's first 65536 users).
# shellcheck disable=SC2016 # the script is for the inner sh
unshare --user --mount --pid --fork --kill-child sh -c 'go=$1 inner=$2 && shift 2 && read x <"$go" && exec sh "$inner" "$@"' \
  sh "$work/go" "$work/inner.sh" "$@" &
pid=$!
exec 3>"$work/go"
echo "0 0 65536" >"/proc/$pid/uid_map"
echo "0 0 65536" >"/proc/$pid/gid_map"
echo go >&3
exec 3>&-
status=0
wait "$pid" || status=$?
exit "$status"

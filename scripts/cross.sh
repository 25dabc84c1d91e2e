#!/bin/sh
# Runs a command for a Raspberry Pi architecture inside the bookworm root
# that scripts/cross-root.sh makes, with the checkout at the same path:
#   scripts/cross.sh arm64|armhf COMMAND [ARG...]
# e.g. scripts/cross.sh arm64 cmake --preset arm64
# QD_CROSS_USER=nobody runs the command as that user.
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
[ -n "$magic" ] && [ -x /usr/bin/qemu-$qemu-static ] || { echo "$0: no qemu-$qemu-static" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The command as one quoted line for the inner shell.
cmd=""
for a in "$@"; do cmd="$cmd '$(printf '%s' "$a" | sed "s/'/'\\\\''/g")'"; done
cat >"$work/inner.sh" <<INNER
set -e
mount --make-rprivate /
mount -t proc proc /proc
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
printf ':qemu-$qemu:M::%s:/usr/bin/qemu-$qemu-static:F\n' '$magic' >/proc/sys/fs/binfmt_misc/register
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -p "$root$here"
mount --bind "$here" "$root$here"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
user=\${QD_CROSS_USER:-root}
exec chroot "$root" /usr/sbin/runuser -u "\$user" -- /usr/bin/env HOME=/root CCACHE_DIR=/var/cache/ccache \
  QT_QPA_PLATFORM=\${QT_QPA_PLATFORM:-offscreen} /bin/sh -c 'cd "$here" && exec $cmd'
INNER
mkfifo "$work/go"
# The namespace's process waits until its users are mapped (as root, the
# map may give it the host's first 65536 users).
unshare --user --mount --pid --fork --kill-child sh -c 'read go <"$1" && exec sh "$2"' sh "$work/go" "$work/inner.sh" &
pid=$!
exec 3>"$work/go"
echo "0 0 65536" >"/proc/$pid/uid_map"
echo "0 0 65536" >"/proc/$pid/gid_map"
echo go >&3
exec 3>&-
status=0
wait "$pid" || status=$?
exit "$status"

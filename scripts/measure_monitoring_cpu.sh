#!/bin/sh
# CPU use of the program while it monitors a simulated KMX-D that fills its
# 38400 bit/s link (four inputs at 19200 bit/s), compared with a plain reader
# (cat) of the same kind of stream in the same run.
#
#   scripts/measure_monitoring_cpu.sh [SECONDS]   (default 60)
#
# Prints user + system CPU seconds and the share of one core for each. The
# program runs twice: offscreen in a fresh folder, where only the main panel
# is drawn ("quaydesk"), and drawn under Xvfb with the panels a first --demo
# run leaves shown and the sentence monitor open ("drawn"), as a user sees
# it. DRAWN=no leaves the second out.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
seconds=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A KMX-D (the P-code on) whose four inputs fill its 38400 bit/s link.
sim_options="--pcode --channel-baud 1:19200 --channel-baud 2:19200 --channel-baud 3:19200 --channel-baud 4:19200"

report() {  # $1: label, $2: time -f output file
  # The last line holds the times (a line before it may report the signal).
  tail -n 1 "$2" | awk -v label="$1" -v s="$seconds" \
    '{ cpu = $1 + $2; printf "%-10s %6.2f s CPU over %d s = %5.2f %% of one core\n", label, cpu, s, 100 * cpu / s }'
}

# The program.
# shellcheck disable=SC2086 # the options are separate words
start_sim qd $sim_options
pty=$(cat "$work/qd.pty")
QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%U %S" -o "$work/qd.time" \
  timeout -s TERM "$seconds" "$qd" --config-dir "$work" --serial-device "9=$pty" --port 9 \
  > "$work/qd.log" 2>&1 || true
stop_sim qd

# Drawn: the layout a first demo run leaves in its folder, the monitor
# opened in it, then the full link under Xvfb.
if [ "${DRAWN:-yes}" = yes ]; then
  mkdir -p "$work/drawn"
  xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
    timeout -s TERM 8 "$0" --demo --config-dir "$1" > /dev/null 2>&1 || true' "$qd" "$work/drawn"
  ini=$(ls "$work"/drawn/*.ini | head -n 1)
  sed -i 's/^_SentenceMonitor = 0/_SentenceMonitor = 1/' "$ini"
  grep -q '^_SentenceMonitor = 1' "$ini" || { echo "no sentence monitor line in $ini" >&2; exit 1; }
  # shellcheck disable=SC2086 # the options are separate words
  start_sim drawn $sim_options
  pty=$(cat "$work/drawn.pty")
  xvfb-run -a -s "-screen 0 1920x1080x24" /usr/bin/time -f "%U %S" -o "$work/drawn.time" \
    timeout -s TERM "$seconds" "$qd" --config-dir "$work/drawn" --serial-device "9=$pty" --port 9 \
    > "$work/drawn.log" 2>&1 || true
  stop_sim drawn
fi

# A plain reader of the same stream.
# shellcheck disable=SC2086 # the options are separate words
start_sim cat $sim_options
pty=$(cat "$work/cat.pty")
exec 3<>"$pty"
stty -F "$pty" 38400 raw -echo
/usr/bin/time -f "%U %S" -o "$work/cat.time" timeout "$seconds" cat <&3 > "$work/cat.bytes" || true
exec 3>&-
stop_sim cat

report quaydesk "$work/qd.time"
[ -f "$work/drawn.time" ] && report drawn "$work/drawn.time"
report cat "$work/cat.time"
echo "cat read $(wc -c < "$work/cat.bytes") bytes ($(($(wc -c < "$work/cat.bytes") / seconds)) bytes/s)"

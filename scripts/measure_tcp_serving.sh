#!/bin/sh
# CPU use of the program while it serves NMEA over TCP to four clients that
# read everything, against the same monitoring with the server on and no
# client: a simulated KMX-D fills its 38400 bit/s link (four inputs at
# 19200 bit/s), the program serves every data sentence.
#
#   scripts/measure_tcp_serving.sh [SECONDS]   (default 60)
#
# Prints user + system CPU seconds and the share of one core for each run,
# the difference (goal: at most 0.5 % of one core) and the bytes each client
# read. The program runs offscreen as scripts/measure_monitoring_cpu.sh runs
# it.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
seconds=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A free TCP port on the loopback.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# A KMX-D (the P-code on) whose four inputs fill its 38400 bit/s link.
sim_options="--pcode --channel-baud 1:19200 --channel-baud 2:19200 --channel-baud 3:19200 --channel-baud 4:19200"

# Four readers that take everything the server sends until it closes.
start_readers() {
  for n in 1 2 3 4; do
    python3 - "$port" "$work/client$n.bytes" <<'EOF' &
import socket, sys, time
port, out = int(sys.argv[1]), sys.argv[2]
deadline = time.time() + 30
while True:
    try:
        s = socket.create_connection(("127.0.0.1", port))
        break
    except OSError:
        if time.time() > deadline:
            sys.exit(1)
        time.sleep(0.05)
total = 0
with open(out, "w") as f:
    while True:
        b = s.recv(65536)
        if not b:
            break
        total += len(b)
        f.seek(0)
        f.write(str(total))
        f.flush()
EOF
    echo $! > "$work/client$n.pid"
  done
}

stop_readers() {
  for n in 1 2 3 4; do kill "$(cat "$work/client$n.pid")" 2>/dev/null || true; done
}

run_program() {  # $1: label
  # shellcheck disable=SC2086 # the options are separate words
  start_sim "$1" $sim_options
  pty=$(cat "$work/$1.pty")
  QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%U %S" -o "$work/$1.time" \
    timeout -s TERM "$seconds" "$qd" --config-dir "$work/$1.dir" --serial-device "9=$pty" --port 9 \
    --nmea-tcp "127.0.0.1:$port" > "$work/$1.log" 2>&1 || true
  stop_sim "$1"
}

cpu() { tail -n 1 "$1" | awk '{ print $1 + $2 }'; }

report() {  # $1: label, $2: time file
  awk -v label="$1" -v s="$seconds" -v cpu="$(cpu "$2")" \
    'BEGIN { printf "%-16s %6.2f s CPU over %d s = %5.2f %% of one core\n", label, cpu, s, 100 * cpu / s }'
}

mkdir -p "$work/none.dir" "$work/four.dir"
run_program none
start_readers
run_program four
sleep 1
stop_readers

report "no client" "$work/none.time"
report "four clients" "$work/four.time"
for n in 1 2 3 4; do
  b=$(cat "$work/client$n.bytes" 2>/dev/null || echo 0)
  echo "client $n read $b bytes ($((b / seconds)) bytes/s)"
done
awk -v a="$(cpu "$work/none.time")" -v b="$(cpu "$work/four.time")" -v s="$seconds" \
  'BEGIN { printf "four clients add %.2f %% of one core (goal <= 0.5 %%)\n", 100 * (b - a) / s }'

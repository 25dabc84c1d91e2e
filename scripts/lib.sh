# shellcheck shell=sh
# What the measurement and picture scripts share; each sources it first:
#   . "$(dirname "$0")/lib.sh"
# It sets
#   here   the checkout
#   build  the build folder: $BUILD_DIR, default build/ (the default preset's)
#   qd     the program: $QUAYDESK, default $build/quaydesk
#   sim    the simulator: $KMX_SIM, default $build/kmx-sim
# and gives start_sim and stop_sim, which keep their files in $work (a folder
# the caller makes) and let the simulator live $seconds (default 60) + 30 s.
# shellcheck disable=SC2034 # for the scripts that source it
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
qd=${QUAYDESK:-$build/quaydesk}
sim=${KMX_SIM:-$build/kmx-sim}

# start_sim NAME [SIMULATOR OPTION...]: a simulator on a pseudo-terminal,
# whose path is left in $work/NAME.pty. Its standard input is a FIFO held
# open, so that it runs until stop_sim NAME.
# shellcheck disable=SC2154 # $work is the caller's
start_sim() {
  sim_name=$1
  shift
  mkfifo "$work/$sim_name.in"
  sleep $((${seconds:-60} + 30)) > "$work/$sim_name.in" &
  echo $! > "$work/$sim_name.holder"
  "$sim" --pty "$@" < "$work/$sim_name.in" > "$work/$sim_name.out" 2>/dev/null &
  echo $! > "$work/$sim_name.pid"
  while [ ! -s "$work/$sim_name.out" ]; do sleep 0.1; done
  head -n 1 "$work/$sim_name.out" > "$work/$sim_name.pty"
}

stop_sim() {  # NAME
  kill "$(cat "$work/$1.pid")" 2>/dev/null || true
  kill "$(cat "$work/$1.holder")" 2>/dev/null || true
  wait "$(cat "$work/$1.pid")" 2>/dev/null || true
}

#!/bin/bash
# Kill test of the configuration file's save: a probe saves two settings
# sets in turn without end (bench/save_loop_probe.cpp); it is killed with
# SIGKILL at a random moment, KILLS times (default 300). After every kill
# the file must be byte for byte one of the two sets and load as start-up
# loads it. Prints the count of kills and of bad files. FILE=serial-ports.txt
# does the same with the serial port numbers (two sets saved in turn).
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
kills=${KILLS:-300}
file=${FILE:-Quaydesk.ini}
case "$file" in
  Quaydesk.ini) mode=() ;;
  serial-ports.txt) mode=(--port-map) ;;
  *) echo "FILE is Quaydesk.ini or serial-ports.txt"; exit 2 ;;
esac
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j 2 --target save_loop_probe >/dev/null
probe="$build/bench/save_loop_probe"
dir=${KILL_DIR:-$build/kill-test}
rm -rf "$dir"
mkdir -p "$dir"
bad=0
killed_mid_save=0
for i in $(seq 1 "$kills"); do
  coproc PROBE { exec "$probe" "${mode[@]}" "$dir"; }
  pid=$PROBE_PID
  read -r line <&"${PROBE[0]}"
  [ "$line" = ready ] || { echo "probe did not start"; exit 1; }
  # 0..30 ms: a save takes about a millisecond, so kills land at every stage.
  sleep "0.0$(printf '%02d' $((RANDOM % 30)))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  # A temporary file left behind: the kill came in the middle of a save.
  if ls "$dir/$file".?????? >/dev/null 2>&1; then killed_mid_save=$((killed_mid_save + 1)); fi
  rm -f "$dir/$file".??????
  if ! cmp -s "$dir/$file" "$dir/A.ref" && ! cmp -s "$dir/$file" "$dir/B.ref"; then
    bad=$((bad + 1))
    cp "$dir/$file" "$dir/bad-$i-$file"
  elif [ "$file" = Quaydesk.ini ] && ! "$probe" --check "$dir/$file" >/dev/null; then
    bad=$((bad + 1))
  fi
done
echo "kills=$kills killed_during_a_save=$killed_mid_save bad_files=$bad"
[ "$bad" -eq 0 ]

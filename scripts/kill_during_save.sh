#!/bin/bash
# Kill test of the configuration file's save: a probe saves two settings
# sets in turn without end (bench/save_loop_probe.cpp); it is killed with
# SIGKILL at a random moment, KILLS times (default 300). After every kill
# the file must be byte for byte one of the two sets and load as start-up
# loads it. Prints the count of kills and of bad files.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
kills=${KILLS:-300}
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j 2 --target save_loop_probe >/dev/null
probe="$build/bench/save_loop_probe"
dir=${KILL_DIR:-$build/kill-test}
rm -rf "$dir"
mkdir -p "$dir"
bad=0
killed_mid_save=0
for i in $(seq 1 "$kills"); do
  coproc PROBE { exec "$probe" "$dir"; }
  pid=$PROBE_PID
  read -r line <&"${PROBE[0]}"
  [ "$line" = ready ] || { echo "probe did not start"; exit 1; }
  # 0..30 ms: a save takes about a millisecond, so kills land at every stage.
  sleep "0.0$(printf '%02d' $((RANDOM % 30)))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  # A temporary file left behind: the kill came in the middle of a save.
  if ls "$dir"/Quaydesk.ini.?????? >/dev/null 2>&1; then killed_mid_save=$((killed_mid_save + 1)); fi
  rm -f "$dir"/Quaydesk.ini.??????
  if ! cmp -s "$dir/Quaydesk.ini" "$dir/A.ref" && ! cmp -s "$dir/Quaydesk.ini" "$dir/B.ref"; then
    bad=$((bad + 1))
    cp "$dir/Quaydesk.ini" "$dir/bad-$i.ini"
  elif ! "$probe" --check "$dir/Quaydesk.ini" >/dev/null; then
    bad=$((bad + 1))
  fi
done
echo "kills=$kills killed_during_a_save=$killed_mid_save bad_files=$bad"
[ "$bad" -eq 0 ]

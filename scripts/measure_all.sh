#!/bin/sh
# Runs every measurement script (scripts/measure_*.sh) once and prints each
# figure with its goal, its ratio to the goal and whether it is met, in one
# table. A script this one does not know yet still runs; its last line is
# shown without a goal. The raw output of every script is kept in the folder
# named on the last line.
#
#   scripts/measure_all.sh              (BUILD_DIR, default build/, must be built)
#   scripts/measure_all.sh --table DIR  the table of an earlier run's raw output
#
# MONITOR_SECONDS (default 60; also the TCP serving runs) and IDLE_SECONDS (default 30) shorten the
# longest runs. Needs xvfb-run (Debian's xvfb).
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
if [ "$1" = --table ] && [ -d "$2" ]; then
  out=$2
  rerun=no
else
  out=$(mktemp -d /tmp/quaydesk-measure-XXXXXX)
  rerun=yes
fi
rows="$out/rows"
: > "$rows"

# One table row: figure, measured, goal, ratio to the goal, verdict.
row() { printf '%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" >> "$rows"; }
# A counter of a Google Benchmark JSON report: first value of "NAME": in FILE
# after the line holding PATTERN (the benchmark's name).
counter() {
  awk -v pat="$3" -v key="\"$2\":" 'index($0, pat) { on = 1 } on && index($0, key) { gsub(/[,]/, "", $2); printf "%g\n", $2 + 0; exit }' "$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" 'BEGIN { if (r == "-" || r == "") print "-"; else print (r + 0 <= 1.0 ? "met" : "NOT met") }'; }

run() {  # $1: script name; the rest its arguments
  name=$1
  shift
  echo "running $name $*" >&2
  env BUILD_DIR="$build" PROBE="$build/bench/startup_probe" QUAYDESK="$build/quaydesk" \
    KMX_SIM="$build/kmx-sim" sh "$here/scripts/$name" "$@" > "$out/$name.txt" 2>&1
  echo $? > "$out/$name.rc"
}

for script in "$here"/scripts/measure_*.sh; do
  [ "$rerun" = yes ] || break
  name=$(basename "$script")
  case "$name" in
    measure_all.sh) ;;
    measure_startup.sh) run "$name" 15 ;;
    measure_monitoring_cpu.sh | measure_tcp_serving.sh) run "$name" "${MONITOR_SECONDS:-60}" ;;
    measure_idle_cpu.sh) run "$name" "${IDLE_SECONDS:-30}" ;;
    measure_bootloader.sh) run "$name" 3 ;;
    measure_transfers.sh) run "$name" 3 ;;
    measure_idle_tick.sh | measure_spool_files.sh) run "$name" --benchmark_format=json ;;
    *) run "$name" ;;
  esac
done

for script in "$here"/scripts/measure_*.sh; do
  name=$(basename "$script")
  f="$out/$name.txt"
  [ -f "$f" ] || continue
  if [ "$(cat "$out/$name.rc")" != 0 ]; then
    row "$name" "failed (exit $(cat "$out/$name.rc")): $(tail -n 1 "$f")" "-" "-" "NOT met"
    continue
  fi
  case "$name" in
    measure_startup.sh)
      m=$(awk '/^minimal Qt window:/ { print $4 }' "$f")
      q=$(awk '/^Quaydesk main panel:/ { print $4 }' "$f")
      r=$(awk '/^ratio:/ { print $2 }' "$f")
      rr=$(ratio "$r" 1.2)
      row "start-up to the main panel" "$q ms = ${r} x bare Qt window ($m ms)" "<= 1.20 x" "$rr" "$(verdict "$rr")"
      rm=$(awk '/^minimal Qt window resident:/ { print $5 }' "$f")
      rq=$(awk '/^Quaydesk resident:/ { print $3 }' "$f")
      d=$(awk -v a="$rq" -v b="$rm" 'BEGIN { printf "%+.1f", a - b }')
      rr=$(ratio "$rq" "$(awk -v b="$rm" 'BEGIN { print b + 5 }')")
      row "resident memory, no port open" "$rq MB = bare window $rm MB $d MB" "<= bare + 5 MB" "$rr" "$(verdict "$rr")"
      ;;
    measure_monitoring_cpu.sh)
      q=$(awk '$1 == "quaydesk" { print $2 }' "$f")
      c=$(awk '$1 == "cat" && $3 == "s" { print $2 }' "$f")
      rr=$(ratio "$q" "$c")
      row "CPU monitoring a full 38400 bit/s link" "$q s vs cat $c s" "<= cat" "$rr" "$(verdict "$rr")"
      d=$(awk '$1 == "drawn" { print $2 }' "$f")
      if [ -n "$d" ]; then
        rr=$(ratio "$d" "$c")
        row "CPU monitoring it drawn (demo panels, monitor open, Xvfb)" "$d s vs cat $c s" "<= 1.0 x cat" "$rr" \
          "$(verdict "$rr")"
      fi
      ;;
    measure_tcp_serving.sh)
      a=$(awk '/^four clients add/ { print $4 }' "$f")
      rr=$(ratio "$a" 0.5)
      row "CPU serving NMEA over TCP to four clients" "+$a % of one core" "<= +0.5 %" "$rr" "$(verdict "$rr")"
      ;;
    measure_idle_cpu.sh)
      row "CPU idle, no port open" "$(awk '/^CPU over/ { print $(NF-4), "% of one core" }' "$f")" "-" "-" "-"
      ;;
    measure_idle_tick.sh)
      d=$(counter "$f" dropped_bytes '"name"')
      t=$(counter "$f" mean_tick_ms '"name"')
      row "115200 bit/s input: bytes dropped" "$d (mean idle tick $t ms)" "0" "-" \
        "$(awk -v d="$d" 'BEGIN { print (d != "" && d + 0 == 0 ? "met" : "NOT met") }')"
      ;;
    measure_spool_files.sh)
      w=$(counter "$f" worst_ms '"name"')
      rr=$(ratio "$w" 5)
      row "settings file written at exit, worst" "$w ms" "<= 5 ms" "$rr" "$(verdict "$rr")"
      p=$(counter "$f" deviation_pct '"name"')
      rr=$(awk -v p="$p" 'BEGIN { if (p == "") print "-"; else printf "%.2f", (p < 0 ? -p : p) / 2 }')
      row "spool playback pace, deviation" "$p %" "within +-2 %" "$rr" "$(verdict "$rr")"
      l=$(counter "$f" lost_or_changed_bytes '"name"')
      e=$(counter "$f" extra_bytes '"name"')
      row "spool recording at 115200 bit/s" "$l bytes lost or changed, $e extra" "0 and 0" "-" \
        "$(awk -v l="$l" -v e="$e" 'BEGIN { print (l != "" && l + 0 == 0 && e + 0 == 0 ? "met" : "NOT met") }')"
      ;;
    measure_port_config_job.sh)
      row "port-configuration job (pseudo-terminal)" "$(awk -F: '/^whole job/ { gsub(/^ +/, "", $2); print $2 }' "$f")" "-" "-" "-"
      ;;
    measure_transfers.sh)
      # One row per job of the table (up to its blank line): the job's name,
      # then to unit, back, wire ms, waits ms, job ms, ratio, worst.
      awk '/^job .* ratio +worst$/ { on = 1; next } on && NF == 0 { exit } on && NF >= 9 {
             name = $1; for (i = 2; i <= NF - 7; i++) name = name " " $i
             printf "%s|%s|%s|%s|%s\n", name, $(NF - 2), $(NF - 1), $(NF - 4), $(NF - 3)
           }' "$f" | while IFS='|' read -r job ms ratio wire waits; do
        rr=$(ratio "$ratio" 1.05)
        row "$job (paced line)" "job $ms ms, wire $wire ms, waits $waits ms: ${ratio} x" "<= 1.05 x" "$rr" \
          "$(verdict "$rr")"
      done
      ;;
    measure_bootloader.sh)
      row "KMX-B list job vs wire time (pseudo-terminal)" \
        "$(awk '/job .* ratio/ { r[++n] = $NF } END { for (i = 1; i <= n; i++) s = s (i > 1 ? ", " : "") r[i]; print s " x" }' "$f")" \
        "-" "-" "-"
      ;;
    *)
      row "$name" "$(tail -n 1 "$f")" "-" "-" "-"
      ;;
  esac
done

awk -F'|' '
  { for (i = 1; i <= 5; i++) { c[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
  END {
    h[1] = "figure"; h[2] = "measured"; h[3] = "goal"; h[4] = "ratio to goal"; h[5] = "verdict"
    for (i = 1; i <= 5; i++) if (length(h[i]) > w[i]) w[i] = length(h[i])
    for (i = 1; i <= 5; i++) printf "%-*s%s", w[i], h[i], (i < 5 ? "  " : "\n")
    for (r = 1; r <= NR; r++) for (i = 1; i <= 5; i++) printf "%-*s%s", w[i], c[r, i], (i < 5 ? "  " : "\n")
  }' "$rows"
echo "raw output: $out"

#!/bin/sh
# Fuzzes the libFuzzer targets from their kept corpora and grows them, until
# every target has passed a number of executions in total over all runs.
#
#   scripts/fuzz.sh                    until each target has 1e8 executions
#   scripts/fuzz.sh 10                 10 minutes for every target, once
#   FUZZ_TARGETS="dispatch_fuzz spool_fuzz" scripts/fuzz.sh
#   scripts/fuzz.sh --totals           only the table of totals, no fuzzing
#
# Settings (environment):
#   FUZZ_JOBS     targets fuzzed at once (default 6, one core each)
#   FUZZ_GOAL     executions in total per target (default 100000000)
#   FUZZ_CHUNK    minutes per run before its findings are merged (default 10)
#   FUZZ_UNTIL    HH:MM (UTC): start nothing that would end after it
#   FUZZ_WORKERS  "TARGET=N ...": fuzz TARGET with N processes at once
#                 (libFuzzer's -fork=N); such a run takes N of the cores
#                 while FUZZ_JOBS counts it as one
#   FUZZ_FAST     1: use the build without comparison tracing (preset
#                 fuzz-fast, build-fuzz-fast). Sanitizers and edge coverage
#                 are the same; libFuzzer no longer learns the operands of
#                 comparisons, so it finds compare-guarded inputs more
#                 slowly but runs the targets 2.5-4 times as fast. For long
#                 runs on a grown corpus; its lines carry "/fast" after the
#                 commit
#
# Each run starts from fuzz/corpus/TARGET with the dictionary fuzz/TARGET.dict
# and writes what it finds to a scratch folder. Afterwards libFuzzer's
# -merge=1 takes the corpus and those finds into a fresh folder, which keeps
# only inputs that add coverage (smallest first) and then replaces the
# corpus: the corpus grows by what was learnt and stays small.
#
# fuzz/corpus/RUNS records every run, one line each: date (UTC), commit,
# target, executions, seconds, libFuzzer's cov and ft, corpus size after the
# merge and the result (cov and ft as the merge counts them, of the corpus
# after it). The totals per target are the sums of its lines;
# commit fuzz/corpus with it. A finding stops that target (its input is kept
# in build-fuzz/fuzz-scratch/artifacts/, the run is recorded as FAILED and
# not counted), the other targets go on, and the script exits with 1.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
record=fuzz/corpus/RUNS
scratch=build-fuzz/fuzz-scratch
goal=${FUZZ_GOAL:-100000000}
preset=fuzz
label=""
if [ "$FUZZ_FAST" = 1 ]; then
  preset=fuzz-fast
  label=/fast
fi
build=build-$preset

# Executions recorded for a target, failed runs left out.
total() {
  [ -f "$record" ] || { echo 0; return; }
  awk -v t="$1" '$3 == t && $9 == "ok" { s += $4 } END { printf "%.0f\n", s }' "$record"
}

# The recorded totals of the given targets (every recorded one when none).
totals() {
  # shellcheck disable=SC2046 # one word per target
  [ $# -gt 0 ] || set -- $(awk '{ print $3 }' "$record" | sort -u)
  echo "== fuzzing: executions in total per target (goal $goal), from $record"
  printf '%-26s %14s %9s %6s %7s %7s\n' target executions seconds cov ft corpus
  for name in "$@"; do
    awk -v t="$name" '$3 == t && $9 == "ok" { e += $4; s += $5; c = $6; f = $7; n = $8 }
      END { printf "%-26s %14.0f %9d %6s %7s %7s\n", t, e, s, c, f, n }' "$record"
  done
}

if [ "$1" = "--totals" ]; then
  totals
  exit 0
fi

# One run of one target for SECONDS (ending by UNTIL, seconds since 1970,
# when given), then the merge and the record's line.
if [ "$1" = "--one" ]; then
  name=$2
  seconds=$3
  if [ -n "$4" ]; then
    left=$(($4 - $(date -u +%s) - 120)) # the merge's time
    [ "$left" -lt "$seconds" ] && seconds=$left
    [ "$seconds" -lt 60 ] && exit 0
  fi
  f=$build/fuzz/$name
  corpus=fuzz/corpus/$name
  mkdir -p "$corpus" "$scratch/artifacts"
  rm -rf "${scratch:?}/$name" "${scratch:?}/$name.fresh"
  mkdir -p "$scratch/$name" "$scratch/$name.fresh"
  log=$scratch/$name.log
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  fork=""
  # shellcheck disable=SC2086 # one word per target
  workers=$(printf '%s\n' $FUZZ_WORKERS | sed -n "s/^$name=//p")
  [ "${workers:-1}" -gt 1 ] && fork="-fork=$workers"
  result=ok
  start=$(date -u +%s)
  # shellcheck disable=SC2086 # $dict and $fork are one word or none
  if ! "$f" -max_total_time="$seconds" -print_final_stats=1 $dict $fork \
      -artifact_prefix="$scratch/artifacts/$name-" "$scratch/$name" "$corpus" >"$log" 2>&1; then
    result=FAILED
  fi
  time=$(($(date -u +%s) - start))
  if "$f" -merge=1 "$scratch/$name.fresh" "$corpus" "$scratch/$name" >"$scratch/$name.merge.log" 2>&1 &&
    [ -n "$(ls -A "$scratch/$name.fresh")" ]; then
    rm -rf "${corpus:?}"
    mv "$scratch/$name.fresh" "$corpus"
  else
    result=FAILED
  fi
  if [ -n "$fork" ]; then
    execs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
  else
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  fi
  merged='s/^MERGE-OUTER: [0-9]* new files with \([0-9]*\) new features added; \([0-9]*\) new coverage edges.*/\2 \1/p'
  cov=$(sed -n "$merged" "$scratch/$name.merge.log" | tail -n 1 | cut -d' ' -f1)
  ft=$(sed -n "$merged" "$scratch/$name.merge.log" | tail -n 1 | cut -d' ' -f2)
  size=$(find "$corpus" -type f | wc -l)
  printf '%s %s %s %s %s %s %s %s %s\n' "$(date -u +%Y-%m-%dT%H:%M)" "$(git rev-parse --short HEAD)$label" "$name" \
    "${execs:-0}" "$time" "${cov:-0}" "${ft:-0}" "$size" "$result" >>"$record"
  if [ "$result" != ok ]; then
    tail -n 30 "$log"
    echo "fuzz target $name: $result (log $log, input in $scratch/artifacts/)"
    exit 1
  fi
  exit 0
fi

minutes=$1
case "$minutes" in
  '') ;;
  0 | *[!0-9]*) echo "usage: $0 [MINUTES], at least 1" >&2; exit 2 ;;
esac
jobs=${FUZZ_JOBS:-6}
chunk=$((${FUZZ_CHUNK:-10} * 60))
until=""
[ -n "$FUZZ_UNTIL" ] && until=$(date -u -d "$FUZZ_UNTIL" +%s)
./scripts/setup-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build "$build" -j "$jobs"
targets=${FUZZ_TARGETS:-$(cd "$build/fuzz" && ls -- *_fuzz)}
for name in $targets; do
  [ -x "$build/fuzz/$name" ] || { echo "no fuzz target $name" >&2; exit 2; }
done

failed=0
active=$targets
# Rounds: each target short of the goal runs once per round (JOBS at once),
# for the time its recorded rate needs to reach the goal, at most a chunk;
# those nearest to the goal first, so that a deadline leaves the fewest short.
while :; do
  list=""
  for name in $active; do
    have=$(total "$name")
    need=0
    if [ -n "$minutes" ]; then
      seconds=$((minutes * 60))
    else
      [ "$have" -ge "$goal" ] && continue
      rate=0
      [ -f "$record" ] && rate=$(awk -v t="$name" '$3 == t && $9 == "ok" && $5 > 0 { e += $4; s += $5 }
        END { if (s > 0) printf "%d\n", e / s; else print 0 }' "$record")
      seconds=$chunk
      if [ "${rate:-0}" -gt 0 ]; then
        need=$(((goal - have) / rate + 30))
        [ "$need" -lt "$seconds" ] && seconds=$need
      fi
    fi
    list="$list $need:$name:$seconds"
  done
  [ -z "$list" ] && break
  # shellcheck disable=SC2086 # one word per target
  echo "-- $(date -u +%H:%M) fuzzing (target:seconds)$(printf ' %s' $list | sed 's/ [0-9]*:/ /g')"
  # shellcheck disable=SC2086 # one word per target
  printf '%s\n' $list | sort -t: -k1,1n | cut -d: -f2- | tr ':' ' ' |
    sed "s/\$/${until:+ $until}/" | xargs -P "$jobs" -L 1 "$0" --one || failed=1
  [ -n "$until" ] && [ $(($(date -u +%s) + 180)) -ge "$until" ] && break
  [ -n "$minutes" ] && break
  # A target that found something is not run again.
  kept=""
  for name in $active; do
    last=$(awk -v t="$name" '$3 == t { r = $9 } END { print r }' "$record")
    [ "$last" = FAILED ] || kept="$kept $name"
  done
  active=$kept
done

# shellcheck disable=SC2086 # one word per target
totals $targets
exit $failed

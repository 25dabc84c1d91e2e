#!/bin/sh
# Grows the fuzz corpus: fuzzes every target, one after the other, for
# MINUTES each (default 10) from its corpus in fuzz/corpus/TARGET with its
# dictionary fuzz/TARGET.dict, then merges what the run found back into the
# corpus. The run writes its new inputs to a scratch folder only; libFuzzer's
# -merge=1 then copies into fuzz/corpus/TARGET just those scratch inputs that
# reach coverage the corpus does not, so the corpus grows by the fewest
# inputs that keep what was learnt. Commit fuzz/corpus afterwards.
#
#   scripts/fuzz.sh [MINUTES]          every target
#   FUZZ_TARGETS="dispatch_fuzz srecord_fuzz" scripts/fuzz.sh 5
#
# A sanitizer finding or a failed check stops that target's run (the fuzz
# build ends on the first finding); its input is kept in
# build-fuzz/fuzz-scratch/artifacts/, the other targets still run, and the
# script exits with 1. At the end it prints, per target, the executions, the
# executions per second, the coverage (libFuzzer's cov and ft) and how many
# inputs the corpus gained.
set -e
minutes=${1:-10}
case "$minutes" in
  '' | 0 | *[!0-9]*) echo "usage: $0 [MINUTES], at least 1" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
./scripts/setup-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

scratch=build-fuzz/fuzz-scratch
mkdir -p "$scratch/artifacts"
targets=${FUZZ_TARGETS:-$(cd build-fuzz/fuzz && ls -- *_fuzz)}
summary=$(printf '%-24s %12s %8s %6s %7s %7s  %s' target executions exec/s cov ft corpus result)
failed=0
for name in $targets; do
  f=build-fuzz/fuzz/$name
  [ -x "$f" ] || { echo "no fuzz target $name" >&2; exit 2; }
  corpus=fuzz/corpus/$name
  mkdir -p "$corpus"
  rm -rf "${scratch:?}/$name"
  mkdir -p "$scratch/$name"
  before=$(find "$corpus" -type f | wc -l)
  log=$scratch/$name.log
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  echo "-- $name: $minutes min from $before inputs (log $log)"
  result=ok
  # shellcheck disable=SC2086 # $dict is one word or none
  if ! "$f" -max_total_time=$((minutes * 60)) -print_final_stats=1 $dict \
      -artifact_prefix="$scratch/artifacts/$name-" "$scratch/$name" "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz target $name found a fault; the input is in $scratch/artifacts/"
    result=FAILED
    failed=1
  fi
  if ! "$f" -merge=1 "$corpus" "$scratch/$name" >"$scratch/$name.merge.log" 2>&1; then
    tail -n 20 "$scratch/$name.merge.log"
    echo "merging $name's new inputs failed"
    result=FAILED
    failed=1
  fi
  after=$(find "$corpus" -type f | wc -l)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  line=$(printf '%-24s %12s %8s %6s %7s %7s  %s' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" \
    "$before+$((after - before))" "$result")
  echo "$line"
  summary="$summary
$line"
done
echo "== fuzzing, $minutes min per target"
echo "$summary"
exit $failed

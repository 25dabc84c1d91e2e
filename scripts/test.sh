#!/bin/sh
# Installs, builds and runs every test: format check, the normal build with
# warnings as errors, the sanitizer build (ASan + UBSan), and a bounded run of
# every fuzz target from a copy of its corpus. FUZZ_SECONDS sets the time per
# fuzz target (default 30). At the end (also after a failure) it prints each
# stage's wall time.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

times=""
stage_name=""
stage_start=0
stage() {
  now=$(date +%s)
  [ -n "$stage_name" ] && times="$times$(printf '%-22s %5d s' "$stage_name" $((now - stage_start)))
"
  stage_name=$1
  stage_start=$now
  [ -n "$1" ] && echo "== $1"
  return 0
}
run_start=$(date +%s)
report() {
  status=$?
  stage ""
  printf '== wall time per stage\n%s%-22s %5d s\n' "$times" total $(($(date +%s) - run_start))
  [ "$status" -eq 0 ] && echo "== all tests passed"
  exit "$status"
}
trap report EXIT

stage "dependencies"
./scripts/setup-deps.sh

stage "format check"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

stage "ci build"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
stage "ci tests"
ctest --preset ci -j "$jobs"

stage "sanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
stage "sanitizer tests"
ctest --preset asan -j "$jobs"

stage "fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# Each target starts from a copy of the corpus in the repository, so that a
# run never changes the checkout; scripts/fuzz.sh is what grows the corpus.
stage "fuzz runs"
for f in build-fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  work="build-fuzz/corpus-run/$name"
  rm -rf "$work"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -R "fuzz/corpus/$name/." "$work/"
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  echo "-- $name"
  log="build-fuzz/$name.log"
  # shellcheck disable=SC2086 # $dict is one word or none
  if ! "$f" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 $dict \
      -artifact_prefix="build-fuzz/$name-" "$work" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $name failed"
    exit 1
  fi
  tail -n 12 "$log"
done
stage ""

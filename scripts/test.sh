#!/bin/sh
# Installs, builds and runs every test: format check, the normal build with
# warnings as errors, the serial tests as a user who is not root, the
# sanitizer build (ASan + UBSan), a bounded run of every fuzz target from a
# copy of its corpus, and the Raspberry Pi builds: arm64 cross-built and
# packaged with the whole suite run under qemu-user, armhf with its unit
# tests (scripts/cross.sh; QD_CROSS=0 leaves them out), and the Windows
# build: Qt for Windows (cached), the program and its unit tests cross-built
# with mingw-w64 and run under Wine, a --batch identify through Wine's COM5,
# the installer made, installed under Wine and run (scripts/windows.sh,
# with Qt and libzip for Windows from their caches; QD_WINDOWS=0 leaves it
# out). FUZZ_SECONDS sets the
# time per fuzz target (default 30). At the end (also after a failure) it
# prints each stage's wall time.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# The native and sanitizer suites wait on the real clock most of the time
# (the native one took 51-63 s of processor time in 150 s at -j6, the
# sanitizer one 114 s): they run two tests per core, at most 16 at once.
# The builds, the fuzz targets and the emulated suites (busy under qemu)
# keep one per core.
test_jobs=$((jobs * 2))
[ "$test_jobs" -le 16 ] || test_jobs=16
[ "$test_jobs" -ge "$jobs" ] || test_jobs=$jobs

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
# No source of the program over 700 lines, no function over 80.
python3 scripts/check_sizes.py

stage "ci build"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
stage "ci tests"
ctest --preset ci -j "$test_jobs"

# CI runs as root, whom the kernel lets past a device another has for
# itself: the serial tests once more as nobody, from a copy of the programs
# (the checkout may be closed to other users).
stage "serial tests as nobody"
nobody_dir=$(mktemp -d)
cp build-ci/tests/serial_pty_test build-ci/tests/port_map_test "$nobody_dir/"
chmod 755 "$nobody_dir"
for t in serial_pty_test port_map_test; do
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$nobody_dir" "$nobody_dir/$t" --gtest_brief=1
done
rm -rf "$nobody_dir"

stage "sanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
stage "sanitizer tests"
ctest --preset asan -j "$test_jobs"

stage "fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# Each target starts from a copy of the corpus in the repository, so that a
# run never changes the checkout; scripts/fuzz.sh is what grows the corpus.
# The targets run side by side, FUZZ_JOBS at once (default: one per core).
stage "fuzz runs"
names=$(cd build-fuzz/fuzz && for f in *_fuzz; do [ -x "$f" ] && echo "$f"; done)
rm -f build-fuzz/*.fuzz-failed
# shellcheck disable=SC2016 # the script is for the inner sh
printf '%s\n' "$names" | xargs -P "${FUZZ_JOBS:-$jobs}" -I '{}' sh -c '
  name=$1
  work=build-fuzz/corpus-run/$name
  rm -rf "$work"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -R "fuzz/corpus/$name/." "$work/"
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  "build-fuzz/fuzz/$name" -max_total_time="$2" -print_final_stats=1 $dict \
    -artifact_prefix="build-fuzz/$name-" "$work" >"build-fuzz/$name.log" 2>&1 ||
    touch "build-fuzz/$name.fuzz-failed"' sh '{}' "${FUZZ_SECONDS:-30}" || true
failed=""
for name in $names; do
  log="build-fuzz/$name.log"
  if [ -f "build-fuzz/$name.fuzz-failed" ]; then
    tail -n 60 "$log"
    echo "fuzz target $name failed"
    failed="$failed $name"
  else
    echo "-- $name: $(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)," \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions"
  fi
done
[ -z "$failed" ] || exit 1

if [ "${QD_CROSS:-1}" != 0 ]; then
  stage "bookworm cross root"
  ./scripts/cross-root.sh
  stage "arm64 build, package"
  deb=$(JOBS=$jobs ./scripts/package.sh arm64)
  echo "$deb"
  stage "arm64 tests (qemu)"
  ./scripts/cross.sh arm64 ctest --preset arm64 -j "$jobs"
  QD_CROSS_USER=nobody ./scripts/cross.sh arm64 build-arm64/tests/serial_pty_test --gtest_brief=1
  stage "arm64 package check"
  ./scripts/check-package.sh "$deb" build-ci/quaydesk build-ci/kmx-sim
  stage "armhf build, package"
  deb=$(JOBS=$jobs ./scripts/package.sh armhf)
  echo "$deb"
  stage "armhf unit tests (qemu)"
  ./scripts/cross.sh armhf ctest --preset armhf -L unit -j "$jobs"
  ./scripts/check-package.sh "$deb" build-ci/quaydesk build-ci/kmx-sim
fi

if [ "${QD_WINDOWS:-1}" != 0 ]; then
  # scripts/windows.sh prints the times of its own stages as well.
  stage "windows (mingw, wine)"
  PACKAGE=1 JOBS=$jobs ./scripts/windows.sh
fi
stage ""

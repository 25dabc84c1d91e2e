#!/bin/sh
# Installs, builds and runs every test: format check, the normal build with
# warnings as errors, the sanitizer build (ASan + UBSan), and a bounded run of
# every fuzz target. FUZZ_SECONDS sets the time per fuzz target (default 45).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
./scripts/setup-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== format check"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build and test (warnings as errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== sanitizer build and test"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
for f in build-fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  mkdir -p "build-fuzz/corpus/$name"
  echo "-- $name"
  log="build-fuzz/$name.log"
  if ! "$f" -max_total_time="${FUZZ_SECONDS:-45}" -print_final_stats=1 "build-fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $name failed"
    exit 1
  fi
  tail -n 12 "$log"
done
echo "== all tests passed"

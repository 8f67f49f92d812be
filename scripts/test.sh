#!/usr/bin/env bash
# Installs what is missing, checks that no include points up the layers (scripts/check_layers.py),
# then builds and runs every test three times over:
#   build/        plain build, all tests, then each test program once more whole in one process,
#                 its cases shuffled (scripts/run_whole.sh)
#   build-asan/   AddressSanitizer + UndefinedBehaviorSanitizer, all tests
#   build-fuzz/   clang + libFuzzer, each fuzz target for a bounded time
# Each build treats a warning in the project's own code as an error (AGENTDESK_WERROR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Goldens are written on purpose by a run of the golden tests alone, and looked at; a test run
# that writes them proves nothing.
if [ -n "${AGENTDESK_UPDATE_GOLDEN+set}" ]; then
  echo "AGENTDESK_UPDATE_GOLDEN is set: the test command does not run while goldens are being written" >&2
  exit 1
fi
jobs=$(nproc)
bash scripts/install-deps.sh
echo "=== layering"
python3 scripts/check_layers_test.py
python3 scripts/check_layers.py

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

run_suite() {  # dir, extra cmake args...
  local dir=$1; shift
  echo "=== configure $dir"
  cmake -S . -B "$dir" "${generator[@]}" "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  echo "=== build $dir"
  cmake --build "$dir" -j "$jobs"
  echo "=== test $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 -LE fuzz)
}

mkdir -p build build-asan build-fuzz
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAGENTDESK_WERROR=ON
bash scripts/run_whole.sh build "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$top/scripts/lsan_suppressions.txt:print_suppressions=0" \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DAGENTDESK_SANITIZE=ON -DAGENTDESK_BENCH=OFF -DAGENTDESK_WERROR=ON

echo "=== fuzz build-fuzz"
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAGENTDESK_FUZZ=ON -DAGENTDESK_SANITIZE=ON -DAGENTDESK_BENCH=OFF -DAGENTDESK_WERROR=ON >build-fuzz.configure.log 2>&1 \
  || { cat build-fuzz.configure.log; exit 1; }
cmake --build build-fuzz -j "$jobs" --target fuzzers
(cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz --no-tests=ignore)
echo "=== all suites passed"

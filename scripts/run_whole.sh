#!/usr/bin/env bash
# usage: run_whole.sh BUILD_DIR [JOBS]
# Runs every test program of a build once more, each whole in one process with its cases
# shuffled, several programs at a time. ctest gives every case a process of its own, which hides
# state one case leaves behind for the next; this run shows it. The seed is printed and the same
# for every program; AGENTDESK_TEST_SEED=N repeats a run's order. The cases in run_whole.exclude
# (not mended yet) are left out.
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
seed=${AGENTDESK_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
logs="$build/whole"
rm -rf "$logs"
mkdir -p "$logs"
echo "=== whole test programs, shuffled with seed $seed (AGENTDESK_TEST_SEED=$seed repeats it)"

run_one() {  # program
  local program=$1 name log start rc left filter=()
  name=$(basename "$program")
  log="$logs/$name.log"
  left=$(awk -v n="$name" '$1 == n { printf "%s%s", sep, $2; sep = ":" }' "$exclude")
  [ -z "$left" ] || filter=(--gtest_filter="-$left")
  start=$SECONDS
  set +e
  (cd "$build" && AGENTDESK_BIN_DIR="$build/bin" timeout -k 10 1200 "$program" --gtest_shuffle \
     --gtest_random_seed="$seed" --gtest_brief=1 "${filter[@]}" >"$log" 2>&1)
  rc=$?
  set -e
  if [ "$rc" -eq 0 ]; then
    echo "    passed  $name ($((SECONDS - start)) s)"
    echo "$((SECONDS - start)) $name" >"$logs/$name.time"
    return 0
  fi
  echo "    FAILED  $name (exit $rc, $((SECONDS - start)) s); its output follows"
  sed 's/^/      | /' "$log"
  return 1
}
export -f run_one
exclude="$(cd "$(dirname "$0")" && pwd)/run_whole.exclude"
export build logs seed exclude
left=$(grep -cv '^\s*\(#\|$\)' "$exclude" || true)
[ "$left" -eq 0 ] || echo "    ($left cases known to fail in one process are left out: $exclude)"

# The slowest programs of the last run first, so that they do not start late and set the run's
# length.
times="$build/whole.times"
[ -f "$build/test_programs.txt" ] || { echo "no $build/test_programs.txt: configure the build first" >&2; exit 1; }
programs=$(while read -r p; do
  [ -n "$p" ] && [ -x "$p" ] || continue
  t=$(awk -v n="$(basename "$p")" '$2 == n { print $1 }' "$times" 2>/dev/null || true)
  echo "${t:-100000} $p"
done <"$build/test_programs.txt" | sort -rn | cut -d' ' -f2)
[ -n "$programs" ] || { echo "no test programs built in $build" >&2; exit 1; }
status=0
printf '%s\n' $programs | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=1
cat "$logs"/*.time >"$times" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "=== a whole test program failed (seed $seed); logs in $logs" >&2
  exit 1
fi
echo "=== every whole test program passed (seed $seed)"

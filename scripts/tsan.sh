#!/usr/bin/env bash
# Builds the thread tests with ThreadSanitizer (a Debug build of its own) and
# runs them. Not part of CI and not run by scripts/test.sh: run it by hand
# before a change to threads is merged. The tests it runs need no test server.
# Usage: scripts/tsan.sh [build-dir]   (default: build-tsan)
#   TSAN_JOBS   build processes at once (default: the cores)
# The last line of the output is its result:
#   tsan: no findings in N test runs
#   tsan: K findings (reports in <build-dir>/tsan-reports)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-tsan}")"
jobs="${TSAN_JOBS:-$(nproc)}"

# The test programs and the filters of their thread tests.
tests=(
  "latejobs_tests:LateJobThreadTest.*"
  "livemap_tests:MapBridgeTest.*"
)

export QT_QPA_PLATFORM=offscreen DESPATCH_HEADLESS=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
targets=()
for t in "${tests[@]}"; do targets+=("${t%%:*}"); done
if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDESPATCH_TSAN=ON >/dev/null ||
   ! cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"; then
  echo "tsan: the build failed"
  exit 1
fi
reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$here/scripts/tsan.supp:log_path=$reports/tsan"
failed=0
for t in "${tests[@]}"; do
  program=$(find "$build/tests" -type f -name "${t%%:*}" -perm -u+x | head -1)
  "$program" --gtest_filter="${t#*:}" || failed=$((failed + 1))
done
n=$(find "$reports" -name 'tsan.*' | wc -l)
if [ "$n" -eq 0 ] && [ "$failed" -eq 0 ]; then
  echo "tsan: no findings in ${#tests[@]} test runs"
  exit 0
fi
echo "tsan: $n findings, $failed failed runs (reports in $reports)"
exit 1

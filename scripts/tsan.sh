#!/usr/bin/env bash
# Builds the thread tests with ThreadSanitizer (a Debug build of its own) and
# runs them. Not part of CI and not run by scripts/test.sh: run it by hand
# before a change to threads is merged. The tests that need the test server
# run through CTest: its fixture "shared_testserver" starts one server, built
# without the sanitizer in the same build folder, on free ports this script
# picks and exports, and stops it afterwards; the sanitized programs start no
# process. The other tests need no server and run directly.
# Usage: scripts/tsan.sh [build-dir]   (default: build-tsan)
#   TSAN_JOBS   build processes at once (default: the cores)
#   TSAN_TESTS  an extended regular expression: build and run only the test
#               programs whose name it matches (e.g. "^push_tests$"), for
#               repeated runs of one area; unset, all of them
# The last line of the output is its result:
#   tsan: no findings in N test runs
#   tsan: K findings, F failed runs (reports in <build-dir>/tsan-reports)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-tsan}")"
jobs="${TSAN_JOBS:-$(nproc)}"

# The test programs and the filters of their thread tests, run directly.
tests=(
  "latejobs_tests:LateJobThreadTest.*"
  "livemap_tests:MapBridgeTest.*"
  "push_tests:ListCommsTest.*"
)
# The test programs run whole through CTest with the shared test server.
server_tests=(
  "pricing_reader_tests"
)

if [ -n "${TSAN_TESTS:-}" ]; then
  chosen=()
  for t in "${tests[@]}"; do grep -qE "$TSAN_TESTS" <<<"${t%%:*}" && chosen+=("$t"); done
  tests=("${chosen[@]}")
  chosen=()
  for t in "${server_tests[@]}"; do grep -qE "$TSAN_TESTS" <<<"$t" && chosen+=("$t"); done
  server_tests=("${chosen[@]}")
  if [ $((${#tests[@]} + ${#server_tests[@]})) -eq 0 ]; then
    echo "tsan: no test program matches \"$TSAN_TESTS\""
    exit 1
  fi
fi

export QT_QPA_PLATFORM=offscreen DESPATCH_HEADLESS=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Also the build of the server without the sanitizer, which runs on its own.
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
targets=()
for t in "${tests[@]}"; do targets+=("${t%%:*}"); done
targets+=("${server_tests[@]}")
if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDESPATCH_TSAN=ON >/dev/null ||
   { [ "${#server_tests[@]}" -gt 0 ] && ! cmake --build "$build" --parallel "$jobs" --target testserver_plain; } ||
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

# Three free loopback ports for the shared server: not bound by anything now,
# and below the range the system hands out to outgoing connections.
free_ports() {
  local used p picked=()
  used=" $(tail -q -n +2 /proc/net/tcp /proc/net/tcp6 2>/dev/null |
           while read -r _ local _; do printf '%d ' "0x${local##*:}"; done)"
  while [ ${#picked[@]} -lt 3 ]; do
    p=$((20000 + RANDOM % 10000))
    case "$used ${picked[*]} " in *" $p "*) continue ;; esac
    picked+=("$p")
  done
  echo "${picked[@]}"
}
if [ "${#server_tests[@]}" -gt 0 ]; then
  read -r request list web <<<"$(free_ports)"
  export DESPATCH_TESTSERVER_ADDRESS=127.0.0.1 DESPATCH_TESTSERVER_REQUEST_PORT="$request" \
         DESPATCH_TESTSERVER_LIST_PORT="$list" DESPATCH_TESTSERVER_WEB_PORT="$web" \
         DESPATCH_TESTSERVER_REQUEST_LOG="$build/shared-testserver/requests.jsonl"
  mkdir -p "$build/shared-testserver"
  # The fixture's cleanup stops the server; this stops it too when the run is cut short.
  trap 'bash "$here/scripts/shared-testserver.sh" stop "$build/shared-testserver"' EXIT
  for t in "${server_tests[@]}"; do
    ctest --test-dir "$build" -R "^$t\$" --output-on-failure || failed=$((failed + 1))
  done
fi

runs=$((${#tests[@]} + ${#server_tests[@]}))
n=$(find "$reports" -name 'tsan.*' | wc -l)
if [ "$n" -eq 0 ] && [ "$failed" -eq 0 ]; then
  echo "tsan: no findings in $runs test runs"
  exit 0
fi
echo "tsan: $n findings, $failed failed runs (reports in $reports)"
exit 1

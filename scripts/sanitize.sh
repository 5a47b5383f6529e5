#!/usr/bin/env bash
# Builds the console, the test server and every test with AddressSanitizer,
# UndefinedBehaviorSanitizer and leak checks (a Debug build of its own) and
# runs the whole suite under them. Not part of CI (a full extra build): run it
# before a change to memory or threads is merged.
# Usage: scripts/sanitize.sh [build-dir]   (default: build-asan)
#   SANITIZE_JOBS   build and test processes at once (default: the cores)
#   SANITIZE_TESTS  a ctest name pattern: build and run only those test
#                   programs (and the test server), for a quick check of the
#                   areas a change touched; unset, the whole suite
#   SANITIZE_BATCH  test programs built and run at once (default 16): each
#                   sanitized program is some 400 MB, the whole suite's more
#                   than 60 GB, so each batch's programs are deleted once run
# The last line of the output is its result, one of
#   sanitize: no findings in N test programs
#   sanitize: K findings in N test programs (...)
# Each finding is a report file of one process (test program or test server)
# in <build-dir>/sanitize-reports/; failed test programs are counted apart.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-asan}")"
jobs="${SANITIZE_JOBS:-$(nproc)}"

"$here/scripts/install-deps.sh" || exit 1
export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# The programs keep their debug information (for the reports' lines), packed:
# unpacked, the Debug test programs fill about 50 GB.
pattern="${SANITIZE_TESTS:-}"
select=()
[ -n "$pattern" ] && select=(-R "$pattern")
if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDESPATCH_SANITIZE=ON \
       -DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib >/dev/null; then
  echo "sanitize: the build failed"
  exit 1
fi
# Each test program is the target of the same name.
mapfile -t programs < <(ctest --test-dir "$build" -N "${select[@]}" | sed -n 's/^ *Test *#[0-9]*: //p')
if [ "${#programs[@]}" -eq 0 ]; then
  echo "sanitize: no test program matches \"$pattern\""
  exit 1
fi
batch="${SANITIZE_BATCH:-16}"
# The libraries and the test server first.
if ! cmake --build "$build" --parallel "$jobs" --target despatch-testserver app; then
  echo "sanitize: the build failed"
  exit 1
fi

reports="$build/sanitize-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Every process writes its report to a file of its own (name.pid): the test
# server's reports too, which its test program does not show.
asan="detect_leaks=1:halt_on_error=1:abort_on_error=0:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"

# The workstation's scanner drivers are looked up by several windows; each
# look-up unloads them again at its end, so what they keep after it can no
# longer be told by library and would read as leaks of unknown code. Under
# the sanitizer SANE reads a configuration of no drivers (the scanner tests
# write their own and set it themselves).
mkdir -p "$build/sane-none"
: >"$build/sane-none/dll.conf"
export SANE_CONFIG_DIR="$build/sane-none"

# The test server each test starts is sanitized too: on a loaded machine (the
# whole suite at once) it takes far longer than its usual 20 s to say it is
# ready, and a test program whose server is not waited for runs no test.
export DESPATCH_TESTSERVER_START_MS="${DESPATCH_TESTSERVER_START_MS:-120000}"

log="$reports/ctest.log"
: >"$log"
total=${#programs[@]}
for ((i = 0; i < total; i += batch)); do
  part=("${programs[@]:i:batch}")
  if ! cmake --build "$build" --parallel "$jobs" $(printf -- '--target %s ' "${part[@]}"); then
    echo "sanitize: the build failed"
    exit 1
  fi
  only=(-R "^($(IFS='|'; echo "${part[*]}"))\$")
  # The programs that show web pages run Chromium, which deletes through
  # bases of another size: that one check is off for them (see sanitize.supp).
  ASAN_OPTIONS="$asan" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -LE web "${only[@]}" 2>&1 | tee -a "$log"
  ASAN_OPTIONS="$asan:new_delete_type_mismatch=0" \
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -L web "${only[@]}" 2>&1 | tee -a "$log"
  for program in "${part[@]}"; do
    find "$build/tests" -type f -name "$program" -delete
  done
done

failed=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Failed|Subprocess aborted|SEGFAULT|Timeout|Child aborted|Exception|Not Run)' "$log")
files=$(find "$reports" -name 'asan.*' -o -name 'ubsan.*' | sort)
nfiles=$(printf '%s' "$files" | grep -c . || true)
if [ -n "$files" ]; then
  echo "Sanitizer reports:"
  printf '%s\n' "$files" | sed 's/^/  /'
fi
# A program stopped by a finding fails too: the reports are the findings, the
# failures are named apart (a failure without a report is a test's own).
if [ "$nfiles" -eq 0 ] && [ "$failed" -eq 0 ]; then
  echo "sanitize: no findings in $total test programs"
  exit 0
fi
echo "sanitize: $nfiles findings in $total test programs ($failed failed; reports and ctest.log in $reports)"
exit 1

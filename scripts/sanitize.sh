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
#   SANITIZE_SELF_CHECK=only  the self-check alone (below), no suite
# The last line of the output is its result, one of
#   sanitize: no findings in N test programs
#   sanitize: K findings in N test programs (...)
# Each finding is one sanitizer report, wherever a process wrote it: a
# report file of its own (log_path, in <build-dir>/sanitize-reports/), the
# standard error of a test server (sanitize-reports/servers/, passed test or
# not) or a test program's output in the ctest log; failed test programs are
# counted apart.
#
# First a self-check: the program tests/sanitizer plants one fault of each
# kind in turn (undefined behaviour in a test program and in the test
# server, a heap overflow, a leak), and each run must count it, a run with
# nothing planted none; the suite does not run when the count misses one.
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
# Each test program is the target of the same name; the self-check's is
# none of the suite's.
mapfile -t programs < <(ctest --test-dir "$build" -N -LE selfcheck "${select[@]}" | sed -n 's/^ *Test *#[0-9]*: //p')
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

export LSAN_OPTIONS="suppressions=$here/scripts/sanitize.supp:print_suppressions=0"
# Where a run's processes write their reports, each to a file of its own
# (name.pid), and the test servers their standard error.
report_to() {
  asan="detect_leaks=1:halt_on_error=1:abort_on_error=0:log_path=$1/asan"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$1/ubsan"
  export DESPATCH_SERVER_STDERR_DIR="$1/servers"
  rm -rf "$1"
  mkdir -p "$1/servers"
}

# A sanitizer report begins with UndefinedBehaviorSanitizer's
# "file:line:col: runtime error: ..." or a heading
# "==pid==ERROR: AddressSanitizer: ..." (LeakSanitizer's and
# UndefinedBehaviorSanitizer's own alike).
heading='runtime error:|==[0-9]+==ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)'
# report_files <dir>: the report files a run's processes wrote.
report_files() {
  find "$1" -maxdepth 1 -type f \( -name 'asan.*' -o -name 'ubsan.*' \) | sort
}
# findings <dir> <ctest log>: the reports of a run, wherever written: each
# report file (one at least, however it begins) and each report in what the
# processes wrote elsewhere, the test servers' standard error and the test
# programs' output in the ctest log (a report stops its program, which fails
# and has ctest show its output). A report goes to one place only.
findings() {
  local n=0 f k
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    k=$(grep -cE "$heading" "$f")
    n=$((n + (k > 0 ? k : 1)))
  done < <(report_files "$1")
  k=$(cat "$2" "$1"/servers/* 2>/dev/null | grep -cE "$heading")
  echo $((n + k))
}
# where <dir> <ctest log>: the files that hold the findings.
where() {
  report_files "$1"
  grep -lE "$heading" "$2" "$1"/servers/* 2>/dev/null
}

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

# The self-check: each kind of fault planted in turn must be counted, and
# nothing when nothing is planted.
if ! cmake --build "$build" --parallel "$jobs" --target sanitizer_selfcheck; then
  echo "sanitize: the build failed"
  exit 1
fi
missed=()
for kind in none ub asan leak server-ub; do
  dir="$build/sanitize-selfcheck/$kind"
  report_to "$dir"
  plant=()
  [ "$kind" = none ] || plant=(DESPATCH_PLANT_FAULT="$kind")
  env "${plant[@]}" ASAN_OPTIONS="$asan" \
    ctest --test-dir "$build" --output-on-failure -L selfcheck >"$dir/ctest.log" 2>&1
  n=$(findings "$dir" "$dir/ctest.log")
  echo "sanitize: self-check: $kind planted: $n findings"
  if { [ "$kind" = none ] && [ "$n" -ne 0 ]; } || { [ "$kind" != none ] && [ "$n" -eq 0 ]; }; then
    missed+=("$kind")
  fi
done
if [ "${#missed[@]}" -gt 0 ]; then
  echo "sanitize: the self-check miscounted (planted: ${missed[*]}; see $build/sanitize-selfcheck)"
  exit 1
fi
if [ "${SANITIZE_SELF_CHECK:-}" = only ]; then
  echo "sanitize: self-check: every planted fault counted"
  exit 0
fi

reports="$build/sanitize-reports"
report_to "$reports"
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
nfound=$(findings "$reports" "$log")
if [ "$nfound" -gt 0 ]; then
  echo "Sanitizer reports in:"
  where "$reports" "$log" | sed 's/^/  /'
fi
# A program stopped by a finding fails too: the reports are the findings, the
# failures are named apart (a failure without a report is a test's own).
if [ "$nfound" -eq 0 ] && [ "$failed" -eq 0 ]; then
  echo "sanitize: no findings in $total test programs"
  exit 0
fi
echo "sanitize: $nfound findings in $total test programs ($failed failed; reports and ctest.log in $reports)"
exit 1

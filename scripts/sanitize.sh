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
# A finding is each sanitizer report, wherever a process wrote it (a report
# file of its own, log_path, in <build-dir>/sanitize-reports/; the standard
# error of a test server, sanitize-reports/servers/, passed test or not; a
# test program's output in the ctest log), each test server its test had to
# kill (it did not end by its stop signal, so its leak check never ran: the
# mark the test leaves beside the server's standard error, and its test
# fails), and each test program that did not end passing: failed, killed,
# stopped by a signal or an exception, over its time, not run, or run by a
# ctest that itself failed. Only a run of every program passing without a
# report has no findings. The programs that load Qt WebEngine, found by their
# executables' libraries (not by a label), run with the web engine's options
# (see run below).
#
# First a self-check: the programs of tests/sanitizer plant one fault of each
# kind in turn (undefined behaviour in a test program and in the test
# server, a heap overflow, a leak, a killed program, a leak in a --live
# server ended as the tests end theirs, a leaking server that hangs at its
# stop, a leak in a handler of a page's loadFinished, in a program labelled
# "web" and in one that starts Qt WebEngine only through the live map's
# warm-up), and each run must count it, a run with nothing planted none; the
# suite does not run when the count misses one.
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
  : >"$1/ctest.log"
  : >"$1/unpassed"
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
# reports <dir> <ctest log>: the reports of a run, wherever written: each
# report file (one at least, however it begins) and each report in what the
# processes wrote elsewhere, the test servers' standard error and the test
# programs' output in the ctest log (a report stops its program, which fails
# and has ctest show its output). A report goes to one place only.
reports() {
  local n=0 f k
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    k=$(grep -cE "$heading" "$f")
    n=$((n + (k > 0 ? k : 1)))
  done < <(report_files "$1")
  k=$(cat "$2" "$1"/servers/* 2>/dev/null | grep -cE "$heading")
  echo $((n + k))
}
# where <dir> <ctest log>: the files that hold the reports.
where() {
  report_files "$1"
  grep -lE "$heading" "$2" "$1"/servers/* 2>/dev/null
}

# web_engine_programs <program...>: those of the test programs whose
# executable (as ctest runs it) loads Qt WebEngine, as the dynamic linker
# resolves its libraries: every program that can start the web engine,
# whatever in it starts it (a window's page, the live map's warm-up, a test's
# own browser) and however it is labelled.
web_engine_programs() {
  local only=(-R "^($(IFS='|'; echo "$*"))\$") name exe
  while read -r name exe; do
    [ -n "$exe" ] && ldd "$exe" 2>/dev/null | grep -q 'libQt6WebEngineCore\.so' && echo "$name"
  done < <(ctest --test-dir "$build" -N -V "${only[@]}" | awk '
    /^[0-9]+: Test command: / { n = $1; sub(/:$/, "", n); e = $4; gsub(/"/, "", e); exe[n] = e }
    /^ *Test +#[0-9]+: / { n = $2; sub(/^#/, "", n); sub(/:$/, "", n); print $3, exe[n] }')
}

# run <dir> <program...>: runs the test programs through ctest, appending its
# output to <dir>/ctest.log, and adds to <dir>/unpassed one line for each
# program that did not end passing, with how it ended. Passing is what ctest
# says of it ("Passed" on its line) in a ctest run whose exit status is 0;
# whatever else ctest said of it (Failed, Subprocess killed, Timeout,
# Exception, ILLEGAL ... or nothing at all) is not.
run() {
  local dir="$1" out status=0 p how passed web=() plain=()
  shift
  out="$dir/ctest.run"
  : >"$out"
  # The programs that load Qt WebEngine run Chromium, which deletes through
  # bases of another size: that one check is off for them, and they keep the
  # innermost frames of each allocation only (see sanitize.supp). Every such
  # program, found by what it loads: run with the full stacks, a program that
  # starts the web engine would have its own code's leaks in a handler of a
  # page's signal hidden with Chromium's.
  mapfile -t web < <(web_engine_programs "$@")
  for p in "$@"; do
    [[ " ${web[*]} " == *" $p "* ]] || plain+=("$p")
  done
  if [ "${#plain[@]}" -gt 0 ]; then
    ASAN_OPTIONS="$asan" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" \
      -R "^($(IFS='|'; echo "${plain[*]}"))\$" 2>&1 | tee -a "$out"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  fi
  if [ "${#web[@]}" -gt 0 ]; then
    ASAN_OPTIONS="$asan:new_delete_type_mismatch=0:malloc_context_size=4" \
      ctest --test-dir "$build" --output-on-failure --parallel "$jobs" \
      -R "^($(IFS='|'; echo "${web[*]}"))\$" 2>&1 | tee -a "$out"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  fi
  cat "$out" >>"$dir/ctest.log"
  for p in "$@"; do
    passed=0
    grep -qE "^ *[0-9]+/[0-9]+ +Test +#[0-9]+: $p \.+ +Passed " "$out" && passed=1
    [ "$passed" -eq 1 ] && [ "$status" -eq 0 ] && continue
    # How it ended, from ctest's list of the tests that failed.
    how=$(sed -nE "s/^[[:space:]]*[0-9]+ - $p \((.*)\)\$/\1/p" "$out" | head -1)
    [ -z "$how" ] && [ "$passed" -eq 1 ] && how="passed, but ctest ended with a failure"
    echo "$p (${how:-not run})" >>"$dir/unpassed"
  done
  rm -f "$out"
}
# killed <dir>: the test servers of a run that their tests had to kill, each
# a server that did not end by its stop signal and so lost what it checks at
# its end (its leak check): the line each such kill leaves in the server's
# standard error file (TestServer::KilledMark, tests/support/TestServer.h).
killed_mark='^despatch-testserver killed by its test:'
killed() {
  cat "$1"/servers/* 2>/dev/null | grep -c "$killed_mark"
}
# findings <dir>: the findings of a run: its reports, its killed servers and
# the programs that did not end passing.
findings() {
  local k
  k=$(grep -c . "$1/unpassed" 2>/dev/null)
  echo $(($(reports "$1" "$1/ctest.log") + $(killed "$1") + ${k:-0}))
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
# nothing when nothing is planted. Each kind is planted by one of the
# programs (the web one shows a page; the warm-up one starts Qt WebEngine
# only through the live map's warm-up and is not labelled "web"); with
# nothing planted all run.
checks=(sanitizer_selfcheck sanitizer_selfcheck_web sanitizer_selfcheck_warmup)
if ! cmake --build "$build" --parallel "$jobs" --target "${checks[@]}"; then
  echo "sanitize: the build failed"
  exit 1
fi
missed=()
for kind in none ub asan leak server-ub killed live-server-leak hung-server page-load-leak warmup-page-load-leak; do
  dir="$build/sanitize-selfcheck/$kind"
  report_to "$dir"
  case "$kind" in
    none) planting=("${checks[@]}") ;;
    page-load-leak) planting=(sanitizer_selfcheck_web) ;;
    warmup-page-load-leak) planting=(sanitizer_selfcheck_warmup) ;;
    *) planting=(sanitizer_selfcheck) ;;
  esac
  if [ "$kind" = none ]; then
    run "$dir" "${planting[@]}" >/dev/null
  else
    DESPATCH_PLANT_FAULT="$kind" run "$dir" "${planting[@]}" >/dev/null
  fi
  n=$(findings "$dir")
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
total=${#programs[@]}
for ((i = 0; i < total; i += batch)); do
  part=("${programs[@]:i:batch}")
  if ! cmake --build "$build" --parallel "$jobs" $(printf -- '--target %s ' "${part[@]}"); then
    echo "sanitize: the build failed"
    exit 1
  fi
  run "$reports" "${part[@]}"
  for program in "${part[@]}"; do
    find "$build/tests" -type f -name "$program" -delete
  done
done

nreports=$(reports "$reports" "$reports/ctest.log")
nkilled=$(killed "$reports")
unpassed=$(grep -c . "$reports/unpassed")
if [ "$nreports" -gt 0 ]; then
  echo "Sanitizer reports in:"
  where "$reports" "$reports/ctest.log" | sed 's/^/  /'
fi
if [ "$nkilled" -gt 0 ]; then
  echo "Test servers killed by their tests (their leak checks lost):"
  grep -H "$killed_mark" "$reports"/servers/* | sed 's/^/  /'
fi
if [ "$unpassed" -gt 0 ]; then
  echo "Test programs that did not end passing:"
  sed 's/^/  /' "$reports/unpassed"
fi
# A program stopped by a report does not pass either: it is counted once for
# its report and once for its end (as is one whose server had to be killed:
# that fails its test).
if [ $((nreports + nkilled + unpassed)) -eq 0 ]; then
  echo "sanitize: no findings in $total test programs"
  exit 0
fi
echo "sanitize: $((nreports + nkilled + unpassed)) findings in $total test programs ($nreports reports, $nkilled test servers killed, $unpassed programs did not end passing; reports and ctest.log in $reports)"
exit 1

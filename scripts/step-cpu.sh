#!/usr/bin/env bash
# Where a build's processor time goes, step by step.
#   As the launcher of every compile and link (a cold build, no compiler cache):
#     cmake -S . -B build-cpu -G Ninja -DCMAKE_BUILD_TYPE=Release \
#       -DCCACHE_PROGRAM=$PWD/scripts/step-cpu.sh -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/step-cpu.sh
#     STEP_CPU_LOG=/tmp/steps.log cmake --build build-cpu
#   appends "user system wall minor-faults major-faults peak-KB output" per step;
#   scripts/step-cpu.sh --sum /tmp/steps.log adds them up by kind of step.
set -u
if [ "${1:-}" = "--sum" ]; then
  awk '{
    o = $7; k = "other"
    if (o ~ /\.gch$/) k = "precompiled headers"
    else if (o !~ /\.o$/) k = (o ~ /^tests\// ? "test links" : o ~ /^bench\// ? "benchmark links" : "other links")
    else if (o ~ /mocs_compilation/) k = "moc units"
    else if (o ~ /^src\//) k = "layers"
    else if (o ~ /^testserver\//) k = "test server"
    else if (o ~ /^tests\/support\/|^tests\/CMakeFiles\//) k = "test libraries"
    else if (o ~ /^tests\//) k = "test programs"
    else if (o ~ /^bench\//) k = "benchmarks"
    n[k]++; u[k] += $1; s[k] += $2; U += $1; S += $2
  } END {
    for (k in n) printf "%-20s %4d steps  user %7.0f s  system %6.0f s\n", k, n[k], u[k], s[k]
    printf "%-20s %4d steps  user %7.0f s  system %6.0f s\n", "all", NR, U, S
  }' "$2"
  exit 0
fi
out=""
prev=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  prev="$a"
done
tmp=$(mktemp)
/usr/bin/time -f "%U %S %e %R %F %M" -o "$tmp" "$@"
rc=$?
printf '%s %s\n' "$(tail -n1 "$tmp")" "$out" >> "${STEP_CPU_LOG:-/tmp/step-cpu.log}"
rm -f "$tmp"
exit $rc

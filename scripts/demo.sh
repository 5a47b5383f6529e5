#!/usr/bin/env bash
# Runs the console against the test server's demo site on this machine.
# Usage: scripts/demo.sh [--reset] [build-dir]   (default: build)
#   --reset   start afresh: forget the demo state, settings and data files
# The demo keeps its state in <build-dir>/demo/: the server's state file, the
# workstation settings (DESPATCH_REGISTRY_DIR) and the local data files
# (DESPATCH_DATA_DIR). Needs a desktop session.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

reset=0
build="$here/build"
for arg in "$@"; do
  case "$arg" in
    --reset) reset=1 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) build="$(realpath -m "$arg")" ;;
  esac
done

"$here/scripts/install-deps.sh"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"

demo="$build/demo"
server_args=()
if [ "$reset" -eq 1 ]; then
  rm -rf "$demo"
  server_args+=(--reset)
fi
mkdir -p "$demo/registry" "$demo/data"
export DESPATCH_REGISTRY_DIR="$demo/registry"
export DESPATCH_DATA_DIR="$demo/data"

# The test server on free ports (its first line tells which), with the demo
# day moving on by itself: jobs allocated, picked up and completed, new
# bookings, drivers driving about.
ready="$demo/server.out"
: > "$ready"
"$build/testserver/despatch-testserver" --db "$demo/state.sqlite" --request-port 0 --list-port 0 --web-port 0 --live \
  "${server_args[@]}" > "$ready" 2> "$demo/server.err" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

line=""
for _ in $(seq 1 100); do
  line="$(grep -m1 'despatch-testserver ready' "$ready" || true)"
  [ -n "$line" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The test server did not start:" >&2
    cat "$demo/server.err" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$line" ]; then
  echo "The test server did not report ready." >&2
  exit 1
fi
request_port="$(sed -n 's/.*request=\([0-9]*\).*/\1/p' <<< "$line")"
list_port="$(sed -n 's/.*list=\([0-9]*\).*/\1/p' <<< "$line")"
web_port="$(sed -n 's/.*web=\([0-9]*\).*/\1/p' <<< "$line")"

# The workstation value WebServiceHost points at the server's web port.
machine="$demo/registry/machine.ini"
touch "$machine"
sed -i '/^Zenk\\WebServiceHost=/d' "$machine"
printf '\n[Software]\nZenk\\WebServiceHost=127.0.0.1:%s\n' "$web_port" >> "$machine"

cat > "$demo/despatchsystems.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<companies>
  <company name="Demo Couriers" ip="127.0.0.1" fipm="$list_port" qivp="$request_port" setting="Demo"/>
</companies>
XML

echo "Demo site on 127.0.0.1 (request port $request_port, list port $list_port, web port $web_port)."
echo "Log in as sarah / sarah (despatcher) or admin / admin (administrator)."
cd "$demo"
"$build/src/despatch"

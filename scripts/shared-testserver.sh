#!/usr/bin/env bash
# Starts and stops one despatch test server that test programs share instead
# of starting their own: the CTest fixture of the ThreadSanitizer build runs
# it (scripts/tsan.sh), so the sanitized programs start no process. The server
# listens where the environment says, the same variables the test programs
# read (tests/support/TestServer.h):
#   DESPATCH_TESTSERVER_ADDRESS       address (default 127.0.0.1)
#   DESPATCH_TESTSERVER_REQUEST_PORT  request port
#   DESPATCH_TESTSERVER_LIST_PORT     list port
#   DESPATCH_TESTSERVER_WEB_PORT      web-services port
#   DESPATCH_TESTSERVER_REQUEST_LOG   its request log (emptied at the start)
# It runs in test mode with the demo data and its state in memory.
# Usage: shared-testserver.sh start <server program> <state folder>
#        shared-testserver.sh stop <state folder>
# start returns once the server answers on its request port; the state folder
# keeps its process id and its output (server.out).
set -uo pipefail

# Stops the server whose process id the state folder keeps, if it still runs.
stop_server() {
  local pidfile="$1/server.pid" pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  # Only our server: the id may have been given to another process since.
  if [ -n "$pid" ] && grep -qa despatch-testserver "/proc/$pid/cmdline" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$pidfile"
}

case "${1:-}" in
start)
  program="${2:?the server program}"
  state="${3:?the state folder}"
  address="${DESPATCH_TESTSERVER_ADDRESS:-127.0.0.1}"
  for v in DESPATCH_TESTSERVER_REQUEST_PORT DESPATCH_TESTSERVER_LIST_PORT DESPATCH_TESTSERVER_WEB_PORT \
           DESPATCH_TESTSERVER_REQUEST_LOG; do
    if [ -z "${!v:-}" ]; then
      echo "shared-testserver: $v is not set (scripts/tsan.sh sets it)" >&2
      exit 1
    fi
  done
  mkdir -p "$state"
  stop_server "$state"  # one left over from an interrupted run
  : >"$DESPATCH_TESTSERVER_REQUEST_LOG"
  "$program" --test --address "$address" --request-port "$DESPATCH_TESTSERVER_REQUEST_PORT" \
    --list-port "$DESPATCH_TESTSERVER_LIST_PORT" --web-port "$DESPATCH_TESTSERVER_WEB_PORT" --db :memory: \
    --request-log "$DESPATCH_TESTSERVER_REQUEST_LOG" </dev/null >"$state/server.out" 2>&1 &
  pid=$!
  echo "$pid" >"$state/server.pid"
  for _ in $(seq 200); do
    if grep -q "ready request=" "$state/server.out" &&
       (exec 3<>"/dev/tcp/$address/$DESPATCH_TESTSERVER_REQUEST_PORT") 2>/dev/null; then
      echo "shared-testserver: running (process $pid) on $address, request port $DESPATCH_TESTSERVER_REQUEST_PORT"
      exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "shared-testserver: the server did not start:" >&2
  cat "$state/server.out" >&2
  stop_server "$state"
  exit 1
  ;;
stop)
  stop_server "${2:?the state folder}"
  ;;
*)
  echo "usage: $0 start <server program> <state folder> | stop <state folder>" >&2
  exit 2
  ;;
esac

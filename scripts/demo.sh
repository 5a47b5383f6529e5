#!/usr/bin/env bash
# Runs the console against the test server's demo site on this machine.
# Usage: scripts/demo.sh [--reset] [build-dir]   (default: build)
#   --reset   start afresh: forget the demo state, settings and data files
# The demo keeps its state in <build-dir>/demo/ (DESPATCH_DEMO_DIR names
# another folder): the server's state file, the workstation settings
# (DESPATCH_REGISTRY_DIR) and the local data files (DESPATCH_DATA_DIR).
# DESPATCH_DEMO_CLIENT_CODE serves the site under a client's code (its own
# dialogs: "wyt", "ombrel", "quelm", "kesh", "vorta", ...), and
# DESPATCH_DEMO_LAYOUT_OPTIONS="name=value ..." sets options of the site's
# screen layout (e.g. "settimewithreturn=true"), and DESPATCH_DEMO_CONFIG=
# "major.minor=value ..." the site's configuration strings (e.g.
# "despatch.advancedsplit=true": a site that runs advanced splits); they stay
# in the demo's state.
# Needs a desktop session.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

reset=0
build="$here/build"
for arg in "$@"; do
  case "$arg" in
    --reset) reset=1 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) build="$(realpath -m "$arg")" ;;
  esac
done

"$here/scripts/install-deps.sh"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only the console and the test server: the tests are not needed to run it.
cmake --build "$build" --parallel "$(nproc)" --target despatch despatch-testserver

demo="${DESPATCH_DEMO_DIR:-$build/demo}"
server_args=()
if [ "$reset" -eq 1 ]; then
  rm -rf "$demo"
  server_args+=(--reset)
fi
if [ -n "${DESPATCH_DEMO_CLIENT_CODE:-}" ]; then
  server_args+=(--client-code "$DESPATCH_DEMO_CLIENT_CODE")
fi
for option in ${DESPATCH_DEMO_LAYOUT_OPTIONS:-}; do
  server_args+=(--layout-option "$option")
done
for value in ${DESPATCH_DEMO_CONFIG:-}; do
  server_args+=(--config "$value")
done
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

# The workstation value WebServiceHost points at the server's web port;
# the device service's account is the test server's.
machine="$demo/registry/machine.ini"
touch "$machine"
sed -i '/^Zenk\\WebServiceHost=/d; /^Zenk\\DeviceService\(User\|Password\)=/d' "$machine"
printf '\n[Software]\nZenk\\WebServiceHost=http://127.0.0.1:%s\n' "$web_port" >> "$machine"
printf 'Zenk\\DeviceServiceUser=dsv\nZenk\\DeviceServicePassword=dsv20461\n' >> "$machine"
# A new demo workstation works every channel, so the unallocated list shows
# the day at once (the Channel Selection changes it and keeps the change).
grep -q '^ZenkDemo\\Channels=' "$machine" \
  || printf 'ZenkDemo\\Channels=%s\n' "$(printf '1%.0s' $(seq 1 50))" >> "$machine"

# A new demo workstation (first start, or after --reset) opens as a site's
# despatcher left it: the main window maximised and the job lists' columns
# wide enough for whole job numbers, clients and suburbs, the late jobs' too,
# and the job details with their job actions. Column values are "col<column
# id>" of each list's frame, "DLcol<column id>" of the driver list.
user_settings="$demo/registry/user.ini"
if [ ! -s "$user_settings" ]; then
  key='Calvane\DespatchDemo'
  {
    printf '[Software]\n%s\\maximized=dword:1\n' "$key"
    seed() {  # seed <frame key> <prefix> <id>=<width> ...
      local frame="$1" prefix="$2"; shift 2
      for pair in "$@"; do
        printf '%s\\%s\\%s%s=dword:%s\n' "$key" "$frame" "$prefix" "${pair%%=*}" "${pair#*=}"
      done
    }
    # The marks (four contact balls whole), Times Up, Ready (an earlier
    # day's "13/12 06:47" whole), Job No, Client, From, To (an opened row's
    # "Acme Engineering Pty Ltd" whole), Comp, Serv, Vehicle, Drno
    seed frmUnallocatedFrameUnallocated1 col 0=64 1=70 2=100 3=64 4=190 5=170 6=170 7=46 8=60 9=60 10=50
    # The marks (four contact balls whole), Times Up, Job No, Client, From,
    # To, Serv, St, Veh, Ready (an earlier day's "06:29 13/12" whole), Alloc, P/Up, Split, Notes
    seed frmAllocatedFrameAllocated1 col 0=64 1=70 2=64 3=160 4=120 5=120 6=80 7=30 8=46 9=84 10=48 11=48 12=44 43=60
    seed frmAllAllocatedFrameAllAllocated1 col 22=150 2=64 3=160 4=120 5=120 6=80 7=30 8=46 9=84 10=48 11=48 12=44
    seed frmCompletedFrameCompleted1 col 9=48 2=64 3=160 4=120 5=120 6=80 10=48 11=48 19=48
    # Driver, Name, Vehicle, Suburb, the day's jobs and money
    seed 'frmDriverList\FrameDriverList1' DLcol 0=52 1=130 2=70 3=110 4=90 9=100 10=100 13=80 15=80
    # Late jobs, pick-ups and deliveries by column id: Contacted, Mins, Job No,
    # Own No, Pri, Cust, Drno, From, To, Rate, ReqTime, BTime, ATime, the two
    # last times, ETD, Notes
    late='0=40 1=44 2=70 3=70 4=34 5=150 6=46 7=130 8=130 9=46 10=100 11=100 12=100 13=100 14=100 15=100 16=50'
    seed latejobs pucol $late
    seed latejobs dropcol $late
    # The manifest builder's grids by column: the current manifest's Job No
    # (the job number and its place, "100342 (12)"), Cust, SMS Number and
    # Caller; the available jobs' Cust, SMS Number, From, To, ReqTime and
    # BTime.
    seed frmManifestBuilder currentManifestcol 1=92 2=150 3=100 7=110
    seed frmManifestBuilder availableJobscol 2=150 3=100 8=125 9=125 16=92 17=92
    # The pricing summary's columns by heading: a site's widths are all kept
    # once one is; the customer's name (drawn bold) and the dates whole.
    seed FPricingSummaryPardo2 col JobWidth=80 'Booked DateWidth=110' 'Req. DateWidth=110' 'Customer NameWidth=180'
    # The drop box's and the queries' columns as a site widens them: the
    # whole "Ready Time" heading and a sender's name ("Drv 1463"), in the
    # docked frames (1) and in their floating windows (2, "Hub Jobs" and
    # Ctrl+Q), which a despatcher has sized to show their columns (the drop
    # box's others widen to the clients and suburbs they show).
    seed frmDropBoxFrameDropBox1 col 0=78
    seed frmDropBoxFrameDropBox2 col 0=78
    seed frmQueryFrameQueries1 col 1=72
    seed frmQueryFrameQueries2 col 1=72
    seed fLaunch wtDropBoxList Width=700
    seed fLaunch wtQueries Width=720
    # The job lists opened from "Show Window" as wide as the docked ones,
    # with their columns: the unallocated and allocated windows' frames come
    # second (the layout docks the first); the all-allocated work has no
    # docked frame, so its window's frames are the first and second, kept
    # under its child key (the suburbs wide enough for a drop box's
    # "DROP BOX - Tullamarine drop box"). The driver location and the all-allocated windows
    # share one place (no prefix).
    seed frmUnallocatedFrameUnallocated2 col 0=64 1=70 2=100 3=64 4=190 5=170 6=170 7=46 8=60 9=60 10=50
    seed frmAllocatedFrameAllocated2 col 0=64 1=70 2=64 3=160 4=120 5=120 6=80 7=30 8=46 9=84 10=48 11=48 12=44 43=60
    seed Child.frmAllAllocatedFrameAllAllocated1 col 22=150 2=64 3=160 4=130 5=210 6=80 7=30 8=46 9=84 10=48 11=48 12=44
    seed Child.frmAllAllocatedFrameAllAllocated2 col 22=150 2=64 3=160 4=130 5=210 6=80 7=30 8=46 9=84 10=48 11=48 12=44
    seed fLaunch wtUnallocated Width=1040 Height=420
    seed fLaunch wtAllocated Width=1040 Height=420
    seed fLaunch '' Width=1040 Height=420
    # The floating driver list (Ctrl+D) wide enough for its list's columns
    # (a bold "Near South Yarra" whole) or its vacant cars beside the
    # drivers; the earnings window tall enough for a page of drivers.
    seed 'frmDriverList\FrameDriverList2' DLcol 0=52 1=130 2=70 3=160 4=90 9=100 10=100 13=80 15=80
    seed fLaunch wtDriverList Width=900 Height=560
    seed fLaunch wtEarnings Width=420 Height=480
    # The job details' job actions (delay, times, authority to leave, cancel,
    # notes, fees, query) shown: the "Mod Buttons" option ticked.
    seed frmJobDetailsframeJobDetails1 '' modbuttons=1
    # The driver map opens on the demo's area, the same view kept as its
    # preset 1: centred on the Melbourne suburbs the demo's drivers drive
    # among and its jobs go to (Broadmeadows to Frankston, Werribee to
    # Pakenham), at a zoom that shows them all in the map's window.
    mapview='lat=-37.9110 long=145.0740 zoom=10'
    for view in frmMap mapzoom1; do
      for value in $mapview; do
        case "$value" in
          zoom=*) printf '%s\\%s\\zoom=dword:%s\n' "$key" "$view" "${value#zoom=}" ;;
          *) printf '%s\\%s\\%s\n' "$key" "$view" "$value" ;;
        esac
      done
    done
    # The recommendation window opens beside the lists it follows (the
    # driver list and the unallocated work stay in view), searching as far
    # as the demo's suburbs lie apart: a driver's jobs and a job's drivers
    # within 60 km.
    printf '%s\\Recommend\\%s=dword:%s\n' "$key" left 860 "$key" top 440 "$key" MaxDist 60 "$key" DriverMaxDist 60
    # The geofence set-up opens where a site's despatcher last left it: on
    # the first fence (Acme's Port Melbourne depot), close enough in for a
    # fence a few hundred metres across to show; a chosen fence's row brings
    # the map to it.
    printf '%s\\geocodemaint\\lat=-37.8397\n%s\\geocodemaint\\long=144.9331\n%s\\geocodemaint\\zoom=dword:14\n' \
      "$key" "$key" "$key"
  } > "$user_settings"
fi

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

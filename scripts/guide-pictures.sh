#!/usr/bin/env bash
# Makes the pictures of docs/guide.md and README.md (docs/pictures/) from the
# console as a despatcher sees it: the README's demo (scripts/demo.sh) on a
# virtual desktop of its own (Xvfb 1600x1000 with openbox), a new demo
# workstation (its stored column widths), the site's whole layout and the demo
# day moving on. Each window is opened as the guide says (menu, key, double
# click), through xdotool, and grabbed as the X window it is. Needs no display;
# installs Xvfb, openbox, xdotool, ImageMagick and pngquant when missing.
# Usage: scripts/guide-pictures.sh [build-dir]   (default: build)
#   PARALLEL=<n>   build jobs (default: the number of processors)
#   TIMEOUT=<s>    how long a window may take to show (default 90)
#   SETTLE=<s>     how long a window is given to fill once shown (default 3)
#   ONLY=<regex>   make only the pictures whose name matches
#   KEEP=<dir>     keep the demo's folder, its log and the raw grabs there
# Each picture is checked: it fails when its grab differs in size from the
# window it names, or when the console made a placeholder frame ("unknown
# frame kind ...") for a frame of the layout; the script then ends with 1.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")"
jobs="${PARALLEL:-$(nproc)}"
TIMEOUT="${TIMEOUT:-90}"
SETTLE="${SETTLE:-3}"
ONLY="${ONLY:-.}"
out="$here/docs/pictures"
started=$(date +%s)

# --- tools, build ------------------------------------------------------------
"$here/scripts/install-deps.sh"
need=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xwininfo:x11-utils import:imagemagick pngquant:pngquant; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
if [ "${#need[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$jobs" --target despatch despatch-testserver

work="${KEEP:-$(mktemp -d)}"
mkdir -p "$work/raw"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
log="$work/demo.log"

# --- the virtual desktop -----------------------------------------------------
display=""
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "No free display number." >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 1 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
demo_pid=""
stop_demo() {
  [ -n "$demo_pid" ] || return 0
  kill -- "-$demo_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 -- "-$demo_pid" 2>/dev/null || true
  demo_pid=""
}
finish() { stop_demo; kill "$wm" "$xvfb" 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"; }
trap finish EXIT

# --- driving the console -----------------------------------------------------
main_name="Demo Couriers : Trevalo 64bit"
quote() { sed 's/[][().*+?^$|\\{}]/\\&/g' <<< "$1"; }
# The id of the visible window named exactly <name> (the newest), or nothing.
# A window given no title (asked for as "despatch" below) is the newest
# visible window of the console whose name is blank (or the program's, which
# a window system shows for an empty title).
find_win() {
  local id name
  if [ "$1" = despatch ]; then
    for id in $({ xdotool search --onlyvisible --class despatch 2>/dev/null || true; } | tac); do
      name="$(xdotool getwindowname "$id" 2>/dev/null || true)"
      [ -z "${name// /}" ] || [ "$name" = despatch ] || continue
      [ "$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')" != 1x1 ] || continue
      echo "$id"; return 0
    done
    return 0
  fi
  { xdotool search --onlyvisible --name "^$(quote "$1")\$" 2>/dev/null || true; } | tail -1
}
# wait_win <name> [seconds]: waits for the window and prints its id.
wait_win() {
  local name="$1" limit="${2:-$TIMEOUT}" id="" end=$(( $(date +%s) + ${2:-$TIMEOUT} ))
  while [ "$(date +%s)" -le "$end" ]; do
    id="$(find_win "$name")"
    [ -n "$id" ] && { echo "$id"; return 0; }
    # A refusal instead of the window: said, and closed.
    if [ -n "$(find_win Error)" ]; then
      echo "An \"Error\" window showed instead of \"$name\"." >&2
      escape_win Error
      return 1
    fi
    kill -0 "$demo_pid" 2>/dev/null || { echo "The console ended (see $log)." >&2; return 1; }
    sleep 0.3
  done
  echo "No window \"$name\" within ${limit}s." >&2
  return 1
}
# wait_gone <name>: waits until no window of that name shows.
wait_gone() {
  local end=$(( $(date +%s) + ${2:-$TIMEOUT} ))
  while [ -n "$(find_win "$1")" ]; do
    [ "$(date +%s)" -le "$end" ] || { echo "Window \"$1\" did not close." >&2; return 1; }
    sleep 0.3
  done
}
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowraise "$1" 2>/dev/null || true; sleep 0.3; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
type_text() { xdotool type --delay 60 "$1"; sleep 0.3; }
# click <window id> <x> <y> [count]: clicks at a point of a window.
click() {
  xdotool mousemove --window "$1" "$2" "$3"; sleep 0.2
  xdotool click --repeat "${4:-1}" --delay 120 1; sleep 0.5
}
# Closes a window as its title bar's close button does: the window manager
# asks the window to close (Alt+F4 in openbox). Destroying the X window
# instead (xdotool windowclose) leaves a dialog the console runs modally
# waiting unseen, and the console takes no more menus.
close_win() {
  local id
  for _ in 1 2; do
    id="$(find_win "$1")"; [ -n "$id" ] || return 0
    activate "$id"; key alt+F4
    wait_gone "$1" 10 2>/dev/null && return 0
  done
  echo "Window \"$1\" did not close." >&2
}
# Escape on a window until it is gone.
escape_win() {
  local id
  for _ in 1 2 3; do
    id="$(find_win "$1")"; [ -n "$id" ] || return 0
    activate "$id"; key Escape; sleep 0.5
  done
  close_win "$1"
}

# drawn <file>: more than two colours, and less than a fifth of it black.
drawn() {
  [ "$(convert "$1" -format '%k' info:)" -gt 2 ] || return 1
  [ "$(convert "$1" -fill white +opaque black -format '%[fx:mean < 0.8 ? 1 : 0]' info:)" = 0 ]
}
# screen_grab <window id> <file>: the screen where the window shows.
screen_grab() {
  local info x y w h
  info="$(xwininfo -id "$1")"
  x="$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")"
  y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")"
  w="$(sed -n 's/.*Width: *//p' <<< "$info")"
  h="$(sed -n 's/.*Height: *//p' <<< "$info")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}
failed=0
made=()
placeholders_seen=0
# shot <picture> <window name> [crop WxH+X+Y]: grabs the named window, checks it
# and saves it as docs/pictures/<picture>.png (<picture>-dark in Dark Mode).
shot() {
  local picture="$1" name="$2" crop="${3:-}" id geometry size raw
  [ "$theme" = dark ] && picture="$picture-dark"
  id="$(wait_win "$name")" || {
    failed=1; echo "FAILED $picture: no window \"$name\" (the screen: $work/raw/$picture-screen.png)" >&2
    import -window root "$work/raw/$picture-screen.png" 2>/dev/null || true
    return 0
  }
  activate "$id"
  xdotool mousemove 1599 999
  sleep "$SETTLE"
  raw="$work/raw/$picture.png"
  # A window the console has not painted yet grabs as one flat colour: grabbed
  # again a little later.
  # A window drawn through OpenGL (the web and map views) may grab black from
  # the window itself: it is then taken from the screen at the window's place.
  # A part another window covered a moment ago may still be black, not yet
  # drawn again: grabbed again a little later.
  # A window with a pop-up of its own over it (SHOT_FROM_SCREEN set) is
  # taken from the screen, where the pop-up shows.
  for _ in 1 2 3 4 5; do
    if [ -n "${SHOT_FROM_SCREEN:-}" ]; then
      screen_grab "$id" "$raw"
    else
      import -window "$id" "$raw"
    fi
    drawn "$raw" && break
    screen_grab "$id" "$raw"
    drawn "$raw" && break
    sleep 2
  done
  geometry="$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')"
  if [ -n "$crop" ]; then
    convert "$raw" -crop "$crop" +repage "$raw"
    geometry="${crop%%+*}"
  fi
  size="$(identify -format '%wx%h' "$raw")"
  if [ "$size" != "$geometry" ]; then
    echo "FAILED $picture: the grab is $size, the window \"$name\" $geometry" >&2
    failed=1
  fi
  if ! drawn "$raw"; then
    echo "FAILED $picture: the window \"$name\" is blank or partly black" >&2
    failed=1
  fi
  if grep -q "unknown frame kind" "$log"; then
    echo "FAILED $picture: the console made a placeholder: $(grep -m1 'unknown frame kind' "$log")" >&2
    failed=1
  fi
  # No dithering: flat window colours and text stay flat and pack small.
  pngquant --force --strip --nofs --speed 1 --output "$out/$picture.png" 256 -- "$raw"
  made+=("$picture ($name)")
  echo "  $picture.png  $size  \"$name\""
}
# The pictures the guide shows in Dark Mode as well.
dark_pictures=" preferences_00 jobmod-leg1 driver-details-active demo_main_window unallocated_demo jobdetails_1015 queries-floating late_jobs_demo manifest-builder driverlist_list "
want() {
  [[ "$1" =~ $ONLY ]] || return 1
  [ "$theme" = classic ] || [[ "$dark_pictures" == *" $1 "* ]]
}

# start_demo <user>: a console on the demo (its state in $work/demo), logged in.
start_demo() {
  local id
  user="$1"
  DESPATCH_DEMO_DIR="${demo_dir:-$work/demo}" DESPATCH_DEMO_CLIENT_CODE="${client_code:-}" \
    DESPATCH_DEMO_LAYOUT_OPTIONS="${layout_options:-}" setsid "$here/scripts/demo.sh" "$build" >>"$log" 2>&1 &
  demo_pid=$!
  id="$(wait_win Trevalo 600)"
  activate "$id"
  if [ "$user" = login ]; then return 0; fi
  log_in "$user"
}
log_in() {
  local id
  id="$(wait_win Trevalo)"; activate "$id"
  user="$1"
  type_text "$1"; key Return; sleep 0.5; type_text "$1"; key Return
  # The main window replaces the log-in window once the day is loaded.
  wait_win "$main_name" >/dev/null
}

# The main window is maximised on the 1600x1000 screen, so its heading
# buttons and their menus sit at fixed places (screen coordinates).
at() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.6; }
# The heading buttons and the rows of their menus (22 pixels a row).
button_x() {
  case "$1" in
    "Book Job") echo 35 ;; "Channel Select") echo 108 ;; "Job Search") echo 181 ;; Tools) echo 255 ;;
    "Show Window") echo 328 ;; Options) echo 400 ;;
  esac
}
menu_row() { echo $(( 49 + 22 * $1 )); }
# The Tools menu's items as this user sees them (hidden ones left out).
tools_items=("Manifests" "Despatcher Check List" "Generate Permanents" "Check Driver Times"
  "Driver Stop Sequence (still in testing)" "Driver Modifications" "Driver Hours" "Driver Devices"
  "Pricing Summary" "Manually Upload Signatures" "Last Allocated Jobs" "Driver Map (CTRL-M)"
  "Recommendation" "Late Jobs" "Calendar" "Geofencing" "Dark Mode" "About")
window_items=("Unallocated Work" "All Allocated Work" "Allocated Work" "Job Details" "Queries"
  "Driver List" "Driver Messages" "Driver Location" "Hub Jobs")
index_of() {  # index_of <item> <items...>
  local item="$1" i=0; shift
  for x in "$@"; do [ "$x" = "$item" ] && { echo "$i"; return 0; }; i=$((i + 1)); done
  echo "No menu item \"$item\"" >&2; return 1
}
# menu <button> <item> [submenu item index]: opens a heading menu's item.
menu() {
  local button="$1" item="$2" x i y
  x="$(button_x "$button")"
  main="$(wait_win "$main_name")"; activate "$main"
  at "$x" 29
  if [ "$button" = Tools ]; then i="$(index_of "$item" "${tools_items[@]}")"
  else i="$(index_of "$item" "${window_items[@]}")"; fi
  y="$(menu_row "$i")"
  if [ -n "${3:-}" ]; then
    xdotool mousemove $((x + 60)) "$y"; sleep 1.5
    xdotool mousemove $((x + 260)) "$y"; sleep 1.5
    at $((x + 300)) $((y + 22 * $3))
  else
    at $((x + 60)) "$y"
  fi
}
tools() { menu Tools "$@"; }
show_window() { menu "Show Window" "$@"; }

# --- the pictures --------------------------------------------------------------
# Each picture opens its window as the guide says, grabs it and closes it
# again, leaving the main window as it found it. A picture that fails goes on
# to the next.
theme=classic
# A console that ended (a fault: the log says why) is started again, so that
# the other pictures are still made.
alive() {
  kill -0 "$demo_pid" 2>/dev/null && [ -n "$(find_win "$main_name")" ] && return 0
  echo "FAILED: the console ended; the end of its log:" >&2
  grep -v '^\[\|^ \*\|^$' "$log" | tail -3 >&2
  failed=1
  stop_demo
  start_demo "$user"
  wait_win "Despatcher Check List" >/dev/null || true
  close_win "Despatcher Check List"
  choose_work
}
# A question or an error the console asked instead of the window is
# answered with Escape ("No"), so that the next picture starts clean.
tidy() {
  local w
  for w in Confirm Error Warning Information; do
    [ -n "$(find_win "$w")" ] && { echo "A \"$w\" window was left open: closed." >&2; escape_win "$w"; }
  done
  return 0
}
p() {  # p <picture> <window name> <steps ...>: opens, grabs, closes with Escape
  local picture="$1" name="$2"; shift 2
  want "$picture" || return 0
  alive
  "$@" || { echo "FAILED $picture: could not open \"$name\"" >&2; failed=1; }
  shot "$picture" "$name" || true
  escape_win "$name"
  tidy
}
pw() {  # as p, closing the window from its title bar
  local picture="$1" name="$2"; shift 2
  want "$picture" || return 0
  alive
  "$@" || { echo "FAILED $picture: could not open \"$name\"" >&2; failed=1; }
  shot "$picture" "$name" || true
  close_win "$name"
  tidy
}
# The main window and its frames, as the demo's layout places them in the
# maximised window (WxH+X+Y within the window).
frames=(
  "main_window_heading   1600x84+0+0"
  "unallocated_demo      1297x340+303+84"
  "allocated_driver      864x411+303+427"
  "jobdetails_1015       430x411+1170+427"
  "driverlist_grouped    300x531+0+84"
  "chat-frame-demo       300x170+0+618"
  "drmsg-frame-options   360x140+303+841"
)
main_window_pictures() {
  local row
  want demo_main_window && shot demo_main_window "$main_name"
  for row in "${frames[@]}"; do
    set -- $row
    want "$1" && shot "$1" "$main_name" "$2"
  done
  # Every driver's allocated work: the allocated frame's options ("...")
  # ticked "Show All Drivers", and the tick taken off again.
  if want allocated_all_drivers; then
    all_drivers_tick
    shot allocated_all_drivers "$main_name" 864x411+303+427
    all_drivers_tick
  fi
  return 0
}
all_drivers_tick() { main_click 317 442; sleep 1; main_click 319 474; main_click 317 442; sleep 2; }
# A driver and a job chosen, as a despatcher starts: the allocated list shows
# the driver's jobs, the job details the job.
choose_work() {
  local main
  main="$(wait_win "$main_name")"; activate "$main"
  # The lists settle after the log-in's last load first.
  sleep 3
  click "$main" 114 327      # driver 18 in the driver list
  click "$main" 600 159      # the first unallocated job
}

mkdir -p "$out"
echo "Pictures into $out:"

# Despatcher sarah: the log-in, then the day's work.
start_demo login
want login && shot login Trevalo
if want workstation_setup; then
  click "$(find_win Trevalo)" 543 349
  shot workstation_setup Setup
  escape_win Setup
fi
log_in sarah
# After each load of the job list the site asks for the despatcher's check list.
wait_win "Despatcher Check List" >/dev/null || true
if want despatcher-check-list; then shot despatcher-check-list "Despatcher Check List"; fi
close_win "Despatcher Check List"

# pc <picture> <window name> <parent window> <steps ...>: as p, for a window
# opened from inside another: both closed again with Escape.
pc() {
  local picture="$1" name="$2" parent="$3"; shift 3
  want "$picture" || return 0
  alive
  "$@" || { echo "FAILED $picture: could not open \"$name\"" >&2; failed=1; }
  shot "$picture" "$name" || true
  escape_win "$name"
  tidy
  escape_win "$parent"
  tidy
}
# The job search, searching for a client's jobs.
search_jobs() {
  local id
  at "$(button_x "Job Search")" 29
  id="$(wait_win "Search for a Job In Despatch")" || return 1
  click "$id" 628 44; type_text "$1"; click "$id" 1005 68; sleep 3
}
# job_key <key>: a key on the job chosen in the unallocated list.
job_key() { local main; main="$(wait_win "$main_name")"; activate "$main"; click "$main" 600 159; key "$1"; }
# main_click <x> <y> [count]: a click in the main window (window coordinates).
main_click() { local main; main="$(wait_win "$main_name")"; activate "$main"; click "$main" "$@"; }
# main_open <window name> <x> <y> <count>: clicks in the main window until the
# named window shows (a double click the window took as its activation, or
# one a list's rebuild came between, is given again, three times at most).
main_open() {
  local name="$1"; shift
  for _ in 1 2 3; do
    main_click "$@"
    wait_win "$name" 10 >/dev/null 2>&1 && return 0
  done
  return 1
}
# manifest_window <name> <item> <x> <y>: a window of Tools > "Manifests", and a
# first choice in it: the builder's first manifest (its chooser), the
# history's manifests of today ("Load Date"), the billing's unbilled manifests
# ("Refresh List").
manifest_window() {
  local id
  tools Manifests "$2"
  id="$(wait_win "$1")" || return 1
  click "$id" "$3" "$4"
  [ "$1" = "Manifest Builder" ] && { key Down; key Return; }
  sleep 3
}
# builder_button <x> <y> [<x> <y>]: the manifest builder on its first
# manifest, then a button of it (and an item of the menu it opens: the
# "Options" menu's "SMS Manifest").
builder_button() {
  local id
  manifest_window "Manifest Builder" 0 274 54 || return 1
  id="$(wait_win "Manifest Builder")" || return 1
  click "$id" "$1" "$2"
  [ -n "${3:-}" ] && { sleep 1; click "$id" "$3" "$4"; }
  return 0
}
# open_press <name> <x> <y> <steps ...>: opens a window, then presses the
# button at that place of it (a report's "Run").
open_press() {
  local name="$1" x="$2" y="$3" id
  shift 3
  "$@" || return 1
  id="$(wait_win "$name")" || return 1
  click "$id" "$x" "$y"; sleep 3
}
# The chosen unallocated job (the first of the list): a button of its row
# toolbar, of the job details' action strip (by its place), or the delay
# button's menu item "Adjust ETD Time".
unallocated_tool() { main_click 600 159; main_click "$1" 229; }
details_button() { main_click 600 159; main_click 1182 "$1"; }
# A button of the job details' heading (its "SMS Job", "Email Customer"), on
# the chosen job.
details_button_at() { main_click 600 159; main_click "$1" "$2"; }
delay_etd() { main_click 600 159; main_click 1192 541; at 1245 598; }
# The first allocated job of the chosen driver: a button of its row
# toolbar, or of the job details' action strip (an allocated job's strip
# holds "T", "Change Job Times", above "S").
# The driver is chosen again first: a list loaded while the day settles can
# let go of the first choice.
allocated_tool() { main_click 114 327; sleep 1; main_click 576 484; main_click "$1" 556; }
allocated_details_button() { main_click 114 327; sleep 1; main_click 576 484; main_click 1182 "$1"; }
# jobmod_button <x> <y>: "M" on the chosen job, then a button of the job's
# "Modify Job Details" ("F" frequent addresses, "Cu" cubic dimensions, the
# first stop's suburb).
jobmod_button() {
  local id
  job_key m
  id="$(wait_win "Modify Job Details")" || return 1
  click "$id" "$1" "$2"
}
# The pricing summary's closed dockets of the last three booking days
# ("Closed", the first date two days back, "Apply"), and its customer box's
# F5 search.
pricing_closed() {
  local id
  tools "Pricing Summary"
  id="$(wait_win "Pricing Summary")" || return 1
  click "$id" 111 21; key Down; key Return
  click "$id" 722 21; key Down; key Down
  click "$id" 1031 21; sleep 5
}
pricing_customer_search() {
  local id
  tools "Pricing Summary"
  id="$(wait_win "Pricing Summary")" || return 1
  click "$id" 500 21; key F5
}
# The first open job's details strip (a click on its row), its "Q". The
# summary opens with the status it was left at (the closed dockets' picture
# leaves "Closed"): "Open" chosen again and applied first.
pricing_quick_split() {
  local id
  tools "Pricing Summary"
  id="$(wait_win "Pricing Summary")" || return 1
  click "$id" 111 21; key Up; key Return; click "$id" 1031 21
  sleep 5; click "$id" 300 88; sleep 3; click "$id" 31 219
}
# follow_driver <steps ...>: opens a window that follows the driver chosen
# in the driver list, then chooses driver 20 and driver 18 again (the window
# follows a change of the chosen driver).
follow_driver() { "$@" || return 1; sleep 2; main_click 114 355; sleep 1; main_click 114 327; sleep 2; }
# The driver list's "Message" button, its item "All My Drivers".
message_all() { main_click 251 102; sleep 1; at 290 146; }
double_click_driver() { local main; main="$(wait_win "$main_name")"; activate "$main"; click "$main" 114 327 2; }
# The driver details (a double click on a driver), once: their pages (by the
# place of their tabs) and the dialogs of their buttons.
driver_details_pictures() {
  local id page
  want driver-details-active || want driver-details-completed || want driver-hours \
    || want driver-gps-history || want set_suburb_heading || want message-driver || want driver-trail-map \
    || want driver-full-details || return 0
  alive
  double_click_driver
  id="$(wait_win "Driver Details")" || { failed=1; return 0; }
  want driver-details-active && shot driver-details-active "Driver Details"
  for page in "driver-details-completed 396" "driver-hours 794" "driver-gps-history 703"; do
    set -- $page
    want "$1" || continue
    activate "$id"; click "$id" "$2" 14; sleep 2
    # The GPS history lists a day's positions once "Check" is pressed.
    [ "$1" = driver-gps-history ] && { click "$id" 481 44; sleep 3; }
    shot "$1" "Driver Details"
  done
  # The driver's trail: the GPS page's positions, all chosen, "Show On Map".
  if want driver-trail-map; then
    activate "$id"; click "$id" 703 14; sleep 2; click "$id" 481 44; sleep 3
    click "$id" 296 739; click "$id" 476 739
    shot driver-trail-map "Driver History"
    close_win "Driver History"
  fi
  # "Show Complete Drivers Details", the "..." beside the heading.
  if want driver-full-details; then
    activate "$id"; click "$id" 229 14
    shot driver-full-details "Drivers Full Details"
    close_win "Drivers Full Details"
  fi
  activate "$id"; click "$id" 294 14
  for page in "set_suburb_heading 125 677 Set Suburb" "message-driver 125 701 Message Driver"; do
    set -- $page
    want "$1" || continue
    activate "$id"; click "$id" "$2" "$3"
    shot "$1" "${*:4}"
    escape_win "${*:4}"
  done
  close_win "Driver Details"
}
choose_work
# A floating window the console gives no title of its own ("All Allocated
# Work", "Driver Location") has a blank title bar.
untitled="despatch"
# The floating driver list (Ctrl+D) its options ("...") turned to: "list"
# (their "List" page) or "vacant" ("Show Vacant / Holding Cars" ticked,
# beside the grouped buttons it opens with); the options closed again.
floating_driver_list() {
  local id
  main_key ctrl+d
  id="$(wait_win "Driver List")" || return 1
  click "$id" 18 14; sleep 1
  case "$1" in
    list) click "$id" 181 251; sleep 2 ;;
    vacant) click "$id" 15 66; sleep 2 ;;
  esac
  click "$id" 18 14; sleep 1
}
# The vacant cars ticked off again (the list stays as the list picture left it).
vacant_off() {
  local id
  main_key ctrl+d
  id="$(wait_win "Driver List")" || return 1
  click "$id" 18 14; sleep 1; click "$id" 15 66; sleep 1; click "$id" 18 14
  close_win "Driver List"
}
main_key() { local main; main="$(wait_win "$main_name")"; activate "$main"; key "$1"; }
# The allocated list's options ("..."): "Show Drivers Vehicle" ticked ("on")
# or off again; shown, the vehicle's row above the list moves the options
# 25 pixels down.
driver_vehicle_tick() {
  local y=714
  [ "$1" = off ] && y=739
  main_click 317 442; sleep 1; main_click 319 "$y"; main_click 317 442; sleep 1
}
# "Alter" beside the chosen driver's vehicle details, which the allocated
# list's options show ("Show Drivers Vehicle").
vehicle_info() { main_click 114 327; sleep 1; driver_vehicle_tick on; main_click 1010 467; }
# A query raised on the chosen job (its "?": a text and "Send") gives the job
# its queries; the job details' last buttons ("»") then hold "View Job
# Queries", third from the bottom.
job_queries() {
  local id
  details_button 559
  id="$(wait_win "Query Job")" || return 1
  click "$id" 260 248; type_text "Is the dock open?"; click "$id" 113 296
  wait_gone "Query Job" 10 || return 1
  sleep 3; main_click 600 159; sleep 2
  main_click 1585 439; sleep 1; key Up; key Up; key Up; key Return
}
# The builder in its allocated mode ("Allocated Manifests"), the manifests
# allocated to drivers loaded ("Load"): the first one's jobs.
builder_allocated() { builder_button 185 17 || return 1; sleep 1; click "$(find_win "Manifest Builder")" 145 424; sleep 3; }
# The manifest billing's unbilled manifests ("Refresh List"), the sixth (the
# demo's "Driver 2 run", one with jobs) chosen, and its "Create Docket".
billing_docket() {
  local id
  manifest_window "Manifest Billing" 2 624 21 || return 1
  id="$(find_win "Manifest Billing")"
  click "$id" 296 222; sleep 2; click "$id" 1240 21
}
sarah_pictures() {
  main_window_pictures
  # The chosen driver's first allocated job (early: the demo day completes
  # the driver's jobs as it goes on).
  p pod "Set POD" allocated_tool 489
  p split-multi-driver "Split Job" allocated_tool 648
  p settime-reference "Set Time" allocated_details_button 631
  p channel_select "Channel Selection" at "$(button_x "Channel Select")" 29
  p book-job "Book Job" at "$(button_x "Book Job")" 29
  p job_search "Search for a Job In Despatch" search_jobs ACME
  pw dropbox-floating "Hub Work" show_window "Hub Jobs"
  pw queries-floating "Queries" key ctrl+q
  # The floating frames of "Show Window" and Ctrl+D.
  pw all_allocated_demo "$untitled" show_window "All Allocated Work"
  pw driver-location "$untitled" show_window "Driver Location"
  pw driverlist_list "Driver List" floating_driver_list list
  if want vacant_panel; then
    pw vacant_panel "Driver List" floating_driver_list vacant
    vacant_off
  fi
  # A floating driver list closed lets go of the chosen driver: chosen again.
  if want driverlist_list || want vacant_panel; then choose_work; fi
  driver_details_pictures
  p geocode_address "Geocode Address" job_key f
  p raise-query "Query Job" job_key q
  p despatch-note "Despatch Note" job_key d
  p vehicle-type "Vehicle Type" job_key v
  p jobmod-leg1 "Modify Job Details" job_key m
  # The job details' buttons, on the chosen job.
  p event-code "Event Code Entry" details_button 607
  p stop-times "Modify stop times" details_button 631
  p send-sms "Send SMS" details_button_at 1483 439
  p message-all-drivers "Message All Drivers" message_all
  # A double click on a driver's message (a job's progress) answers it.
  p direct-driver "Direct Driver" main_open "Direct Driver" 380 889 2
  p query-handler "Query Handler" main_open "Query Handler" 800 902 2
  p delay-job "Delay Job" details_button 535
  p etd "Change ETD Time" delay_etd
  p authority-to-leave "Adjust Authority to Leave" details_button 655
  p note_note-job-classic "Note Maintenance" details_button 679
  p send-email "Send Email" details_button_at 1395 438
  if want vehicle-info; then
    SHOT_FROM_SCREEN=1 p vehicle-info "Change Vehicle Info" vehicle_info
    driver_vehicle_tick off
  fi
  p query-history "Queries For Job" job_queries
  p ready-time "Change Ready Time" unallocated_tool 546
  pc frequent-addresses "Frequent Address Search" "Modify Job Details" jobmod_button 523 18
  pc cubic-dimensions "Cubic Dimensions" "Modify Job Details" jobmod_button 479 278
  pc set-suburb "Set Suburb" "Modify Job Details" jobmod_button 380 19

  p recommend_driver "Recommend Job" follow_driver tools "Recommendation"
  p stop_sequence_frame "Drivers Stop Sequence" follow_driver tools "Driver Stop Sequence (still in testing)"
  p late_jobs_demo "Late Jobs" tools "Late Jobs"
  p last_allocated_demo "Last Allocated Jobs" tools "Last Allocated Jobs"
  p completed_check "Completed Job Check" tools "Check Driver Times"
  p driver_hours "Driver Hours" tools "Driver Hours"
  p driver-mods "Driver Modifications" tools "Driver Modifications"
  p device-access-drivers "Device Access" tools "Driver Devices"
  p pricing-open "Pricing Summary" tools "Pricing Summary"
  p pricing-closed "Pricing Summary" pricing_closed
  pc customer-search "Customer Search" "Pricing Summary" pricing_customer_search
  pc quick-split "Quick Split Job" "Pricing Summary" pricing_quick_split
  p manifest-builder "Manifest Builder" manifest_window "Manifest Builder" 0 274 54
  # The builder's dialogs, on its first manifest.
  pc modify-manifest "Modify Manifest" "Manifest Builder" builder_button 648 54
  pc allocate-manifest "Allocate Manifest to Driver" "Manifest Builder" builder_button 871 54
  pc new-manifest-stop "New Manifest Stop" "Manifest Builder" builder_button 1431 404
  pc new-automatic-manifest "New Automatic Manifest" "Manifest Builder" builder_button 492 476
  pc manifest-jobs-map "Un-manifested Jobs Map" "Manifest Builder" builder_button 588 476
  pc ptv-import "PTV Import" "Manifest Builder" builder_button 686 476
  pc manifest-sms "SMS Customers for Manifest" "Manifest Builder" builder_button 973 54 1001 122
  pc route-optimisation "Route Optimisation" "Manifest Builder" builder_button 1508 924
  p manifest-builder-allocated "Manifest Builder" builder_allocated
  p manifest-history "Manifest History" manifest_window "Manifest History" 1 142 272
  p manifest-billing "Manifest Billing" manifest_window "Manifest Billing" 2 624 21
  pc manifest-docket "Create Docket" "Manifest Billing" billing_docket
  p generate-permanents "Generate Permanents" tools "Generate Permanents" 2
  p geofence-set-up "Geo Fence Setup" tools "Geofencing" 1
  p geofence-report "Geofence Report" open_press "Geofence Report" 247 21 tools "Geofencing" 0
  # Last: the console has been seen to end a little after this window closes.
  p add-signature "Add Signature" tools "Manually Upload Signatures"
}
sarah_pictures
# The same windows in Dark Mode, for the pictures the guide shows in both.
alive; tools "Dark Mode"
theme=dark
sarah_pictures
alive; tools "Dark Mode"
theme=classic
stop_demo

# The client sites' own dialogs: the demo site served under a client's code
# (and layout options), each in a demo folder of its own, as sarah.
# site_pictures <code> <layout options> <picture steps ...>
site_pictures() {
  local code="$1" options="$2"
  shift 2
  client_code="$code" layout_options="$options" demo_dir="$work/demo-${code:-options}"
  # A console that does not come to its main window is tried once more.
  if ! start_demo sarah; then
    import -window root "$work/raw/site-$code-start.png" || true
    stop_demo
    start_demo sarah || {
      echo "FAILED: the demo under client code \"$code\" (options \"$options\") did not start." >&2
      failed=1; stop_demo; client_code="" layout_options="" demo_dir=""; return 0
    }
  fi
  wait_win "Despatcher Check List" >/dev/null || true
  close_win "Despatcher Check List"
  choose_work
  "$@"
  stop_demo
  client_code="" layout_options="" demo_dir=""
}
wyt_pictures() { p jobmod-wyt "Wyt Transport Job Modify" job_key m; }
# Ombrel's set time is the site's with return legs (its layout option).
ombrel_pictures() {
  p ombrel-waiting "Ombrel Mods" job_key m
  p settime-withreturn "Set Time" allocated_details_button 631
}
quelm_pictures() { p quelm-times "Quelm Job Modify" allocated_details_button 631; }
kesh_pictures() { p settime-kesh "Set Time Kesh" allocated_details_button 631; }
vorta_pictures() { p settime-vorta "Set Time Vorta" allocated_details_button 631; }
[[ jobmod-wyt =~ $ONLY ]] && site_pictures wyt "" wyt_pictures
[[ ombrel-waiting =~ $ONLY || settime-withreturn =~ $ONLY ]] \
  && site_pictures ombrel "settimewithreturn=true" ombrel_pictures
[[ quelm-times =~ $ONLY ]] && site_pictures quelm "" quelm_pictures
[[ settime-kesh =~ $ONLY ]] && site_pictures kesh "" kesh_pictures
[[ settime-vorta =~ $ONLY ]] && site_pictures vorta "" vorta_pictures

# Options of the site's layout the demo site leaves off, served in a demo of
# their own: the driver earnings ("allowdriverearnings", an item of "Show
# Window" after "Driver Location"), the routing of a built manifest
# ("HUBRouteEnabled": the builder's "Options" menu's "Optimise Manifest",
# once asked "Yes", opens "Allocated Manifest Creation") and the completion
# time asked for a client's jobs ("completecust": the chosen driver's first
# job is Koru's; its "Complete" asks the POD, a name and "Ok", then the job's
# times, "OK", then the completion time).
builder_optimise() {
  builder_button 973 54 1001 144 || return 1
  wait_win Confirm 10 >/dev/null || return 1
  activate "$(find_win Confirm)"; key Return
}
complete_time() {
  local id
  allocated_tool 342
  id="$(wait_win "Set POD" 20)" || return 1
  click "$id" 373 95; type_text "R Smith"; click "$id" 325 166
  id="$(wait_win "Set Time" 20)" || return 1
  click "$id" 734 523
}
option_pictures() {
  local items=("${window_items[@]}")
  window_items=("Unallocated Work" "All Allocated Work" "Allocated Work" "Job Details" "Queries"
    "Driver List" "Driver Messages" "Driver Location" "Driver Earnings" "Hub Jobs")
  pw driver-earnings "Driver Earnings" show_window "Driver Earnings"
  pc manifest_routing "Allocated Manifest Creation" "Manifest Builder" builder_optimise
  p complete-time "Set Complete Time" complete_time
  window_items=("${items[@]}")
}
[[ driver-earnings =~ $ONLY || manifest_routing =~ $ONLY || complete-time =~ $ONLY ]] \
  && site_pictures "" "allowdriverearnings=true HUBRouteEnabled=true completecust=KORU" option_pictures

# "Set advance time" on the waiting jobs of the first service area.
advance_time() {
  local id
  tools "Set Advance Time"
  id="$(wait_win "Set advance time")" || return 1
  click "$id" 357 71; key Down; key Return; sleep 3
}
# The administrator: the preferences ("Options"). His Tools menu holds "Set
# Advance Time" too, before "Dark Mode".
# prefs_button <x> <y>: the preferences' "Service Areas" page, a button of it
# ("Service Areas": the service area definition; "Driver Ranks": the rank
# maintenance).
prefs_button() {
  local id
  at "$(button_x Options)" 29
  id="$(wait_win Preferences)" || return 1
  click "$id" 52 119; sleep 1; click "$id" "$1" "$2"
}
admin_pictures() {
  p preferences_00 "Preferences" at "$(button_x Options)" 29
  [ "$theme" = classic ] && p advance-time "Set advance time" advance_time
  if [ "$theme" = classic ]; then
    pc service_areas "Service Area Definition" Preferences prefs_button 517 55
    pc rank_maint "Rank Maintenance" Preferences prefs_button 311 139
  fi
  return 0
}
if [[ preferences_00 =~ $ONLY || advance-time =~ $ONLY || service_areas =~ $ONLY || rank_maint =~ $ONLY ]]; then
  tools_items=("${tools_items[@]/#Dark Mode/Set Advance Time}" "About")
  tools_items[${#tools_items[@]}-2]="Dark Mode"
  start_demo admin
  wait_win "Despatcher Check List" >/dev/null || true
  close_win "Despatcher Check List"
  choose_work
  admin_pictures
  alive; tools "Dark Mode"
  theme=dark
  admin_pictures
  alive; tools "Dark Mode"
  theme=classic
  stop_demo
fi

# --- Windows of the demo's own day: the drivers' requests, a project, a
# driver's check list, an advanced split -----------------------------------
# query_row <n>: the floating queries (Ctrl+Q) in the time order of the
# demo's queries; a double click on the nth of them (0 the first) answers
# it. The list keeps each query's place while newer ones join below, so the
# demo's own requests keep their places: the log-off request (12), the
# status report (13), the reminder of extra charges (14). Reached with the
# arrow keys from the first row: the row then shows at the list's foot
# (eleven rows show).
query_row() {
  local id n="$1" row
  main="$(wait_win "$main_name")"; activate "$main"
  key ctrl+q
  id="$(wait_win Queries)" || return 1
  # The list fills once the window shows.
  sleep 2
  activate "$id"; click "$id" 300 61; key ctrl+Home
  xdotool key --delay 30 $(printf 'Down %.0s' $(seq 1 "$n")); sleep 0.3
  row=$(( n < 10 ? n : 10 ))
  click "$id" 300 $(( 61 + 24 * row )) 2
}
# query_answer <window name> <row>: query_row, tried once more when another
# window answered (a newer query joined the list meanwhile); that one is
# closed from its title bar first.
query_answer() {
  local name="$1" w
  for _ in 1 2; do
    query_row "$2" || return 1
    wait_win "$name" 10 >/dev/null 2>&1 && return 0
    for w in "Query Handler" "Direct Driver" "Accept / Reject" "Mobile Information" \
      "Notify Customer of Extra Charges"; do
      [ "$w" = "$name" ] || close_win "$w"
    done
    tidy
    close_win Queries
  done
  return 1
}
# pq <picture> <window name> <row>: a query's answer, closed from its title
# bar (which sends nothing and keeps the query), then the queries.
pq() {
  local picture="$1" name="$2"
  want "$picture" || return 0
  alive
  query_answer "$name" "$3" || { echo "FAILED $picture: could not open \"$name\"" >&2; failed=1; }
  shot "$picture" "$name" || true
  close_win "$name"
  tidy
  close_win Queries
}
# A job found by its number ("Job Search", "Qiv Job #", "Search"; a click on
# the row shows it in the job details), then the job details' "»" menu item
# "View Other Jobs in this Project".
project_info() {
  local id
  at "$(button_x "Job Search")" 29
  id="$(wait_win "Search for a Job In Despatch")" || return 1
  click "$id" 160 44; type_text "$1"; click "$id" 1005 68; sleep 3
  click "$id" 300 130; sleep 1
  close_win "Search for a Job In Despatch"
  at 1586 458; sleep 1; at 1480 502
}
# Driver 18's details (a double click on him), "Message History", his
# pre-start check ("Checklist ID:", the day's second message), "View
# Checklist".
view_checklist() {
  local id
  double_click_driver
  id="$(wait_win "Driver Details")" || return 1
  click "$id" 599 14; sleep 3
  click "$id" 400 127; sleep 1
  click "$id" 1191 41
}
# The chosen driver's first allocated job split with driver 20: "Split"
# opens "Split Job", whose "Split Work" page takes the driver; on a site with
# advanced splits its "Split Job" button then opens the advanced "Split Job"
# on that split.
advanced_split() {
  local id next
  allocated_tool 648
  id="$(wait_win "Split Job")" || return 1
  click "$id" 248 18; click "$id" 480 46; type_text 20; click "$id" 495 232
  for _ in $(seq 1 30); do
    next="$(find_win "Split Job")"
    [ -n "$next" ] && [ "$next" != "$id" ] && return 0
    sleep 0.3
  done
  return 1
}
own_day_pictures() {
  pq accept-reject "Accept / Reject" 12
  pq query-notify "Notify Customer of Extra Charges" 14
  pq mobile-info "Mobile Information" 13
  pw project-info "Project Info" project_info 1464
  pc view-checklist "View Checklist" "Driver Details" view_checklist
}
# site_settings_pictures <name> <layout options> <configuration strings>
# <picture steps ...>: the demo site with other settings of its own, in a
# demo folder of its own, as sarah.
site_settings_pictures() {
  local name="$1" options="$2" config="$3"
  shift 3
  demo_dir="$work/demo-$name" layout_options="$options"
  export DESPATCH_DEMO_CONFIG="$config"
  if start_demo sarah; then
    wait_win "Despatcher Check List" >/dev/null || true
    close_win "Despatcher Check List"
    choose_work
    "$@"
  else
    echo "FAILED: the demo with $name settings did not start." >&2
    failed=1
  fi
  stop_demo
  unset DESPATCH_DEMO_CONFIG
  demo_dir="" layout_options=""
}
# Advanced splits (the configuration string "despatch.advancedsplit") and
# the project overview (the layout option "projectinfo2").
planned_work_pictures() {
  p advanced-split "Split Job" advanced_split
  pw project-overview "Project Info" project_info 1464
}
if [[ accept-reject =~ $ONLY || query-notify =~ $ONLY || mobile-info =~ $ONLY || project-info =~ $ONLY \
      || view-checklist =~ $ONLY ]]; then
  start_demo sarah
  wait_win "Despatcher Check List" >/dev/null || true
  close_win "Despatcher Check List"
  choose_work
  own_day_pictures
  stop_demo
fi
[[ advanced-split =~ $ONLY || project-overview =~ $ONLY ]] \
  && site_settings_pictures planned "projectinfo2=true" "despatch.advancedsplit=true" planned_work_pictures

seconds=$(( $(date +%s) - started ))
echo "${#made[@]} pictures in $(( seconds / 60 ))m$(( seconds % 60 ))s:"
printf '  %s\n' "${made[@]}"
if [ "$failed" -ne 0 ]; then
  echo "Some pictures failed their check (above)." >&2
  exit 1
fi

#!/usr/bin/env bash
# Brings the pictures of docs/guide.md up to date: builds and runs the window
# tests whose readability check saves the grabs the guide shows, and copies
# those grabs, made smaller, into docs/pictures/.
# Usage: scripts/guide-pictures.sh [build-dir]   (default: build)
#   PARALLEL=<n>   build and test jobs (default: the number of processors)
# Each window test saves "<name>-classic.png" and "<name>-dark.png" in its
# build folder (tests/support/Readability.h); the list below names the test
# program, the grab and whether the guide shows its Dark Mode grab too.
# Every picture is reduced to a palette of at most 256 colours (pngquant),
# at its own size: no window is larger than the demo's 1600x1000 screen.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
jobs="${PARALLEL:-$(nproc)}"
out="$here/docs/pictures"

# test program | grab name | "dark" when the Dark Mode grab is shown as well
pictures=$(cat <<'LIST'
login_tests                      | login                       |
login_tests                      | workstation_setup           |
channel_tests                    | channel_select              |
demo_window_tests                | demo_main_window            | dark
heading_menu_tests               | main_window_heading         |
unallocated_server_tests         | unallocated_demo            | dark
allocated_list_server_tests      | allocated_driver            |
allocated_list_server_tests      | allocated_all_drivers       |
worklists_server_tests           | all_allocated_demo          |
allocated_server_tests           | completed_frame             |
allocated_server_tests           | stop_sequence_frame         |
driverlist_tests                 | driverlist_list             | dark
driverlist_tests                 | driverlist_grouped          |
vacantcars_tests                 | vacant_panel                |
vacantcars_tests                 | location_earnings           |
dropbox_window_tests             | dropbox-floating            |
recommend_tests                  | recommend_driver            |
worklists_server_tests           | last_allocated_demo         |
allocated_server_tests           | completed_check             |
split_dialog_tests               | split-multi-driver          |
split_dialog_tests               | advanced-split              |
job_details_frame_tests          | jobdetails_1015             | dark
old_job_details_tests            | old_job_details             |
job_search_tests                 | job_search                  |
tfjobmod_tests                   | jobmod-leg1                 | dark
tfjobmod_tests                   | jobmod-booking              |
client_job_modify_tests          | jobmod-wyt                  |
ombrel_dialog_tests              | ombrel-waiting              |
quelm_dialog_tests               | quelm-times                 |
job_mod_lookup_server_tests      | customer-search             |
job_mod_lookup_server_tests      | frequent-addresses          |
job_mod_lookup_server_tests      | set-suburb                  |
job_mod_lookup_server_tests      | cubic-dimensions            |
geocode_address_tests            | geocode_address             |
notes_tests                      | note_note-job-classic       |
job_time_dialog_tests            | ready-time                  |
job_time_dialog_tests            | advance-time                |
job_time_dialog_tests            | stop-times                  |
job_time_dialog_tests            | etd                         |
job_time_dialog_tests            | complete-time               |
job_time_dialog_tests            | cancel                      |
job_time_dialog_tests            | futile                      |
job_time_dialog_tests            | pod                         |
job_time_dialog_tests            | authority-to-leave          |
settime_dialog_tests             | settime-reference           |
settime_dialog_tests             | settime-withreturn          |
settime_minutes_dialog_tests     | settime-kesh                |
settime_minutes_dialog_tests     | settime-vorta               |
messaging_tests                  | despatch-note               |
messaging_tests                  | vehicle-type                |
messaging_tests                  | vehicle-info                |
messaging_tests                  | event-code                  |
signature_tests                  | add-signature               |
driverdetails_server_tests       | driver-details-active       | dark
driverdetails_server_tests       | driver-details-completed    |
driverhistory_server_tests       | driver-hours                |
driverhistory_server_tests       | driver-gps-history          |
driverfiles_server_tests         | driver-files                |
driverfulldetails_server_tests   | driver-full-details         |
driversnail_window_tests         | driver-trail-map            |
set_suburb_server_tests          | set_suburb_heading          |
vacantcars_tests                 | driver_hours                |
drivermods_server_tests          | driver-mods                 |
quicksplit_server_tests          | quick-split                 |
device_server_tests              | device-access-drivers       |
driver_message_server_tests      | drmsg-frame-options         |
driver_message_server_tests      | message-driver              |
driver_message_server_tests      | message-all-drivers         |
driver_message_server_tests      | accept-reject               |
driver_message_server_tests      | mobile-info                 |
driver_message_server_tests      | direct-driver               |
messaging_tests                  | send-sms                    |
messaging_tests                  | send-email                  |
messaging_tests                  | delay-job                   |
chat_server_tests                | chat-frame-demo             |
query_server_tests               | queries-floating            | dark
query_server_tests               | query-handler               |
query_server_tests               | query-notify                |
query_server_tests               | raise-query                 |
query_server_tests               | query-history               |
map_frame_tests                  | job map                     |
map_frame_tests                  | run-sheet map               |
geofence_tests                   | geofence set-up             |
geofence_tests                   | geofence report             |
manifest_server_tests            | manifest-builder            | dark
manifest_server_tests            | modify-manifest             |
manifest_server_tests            | new-manifest-stop           |
manifest_server_tests            | new-automatic-manifest      |
manifest_allocation_server_tests | allocate-manifest           |
manifest_allocation_server_tests | manifest-builder-allocated  |
manifest_routing_server_tests    | manifest_routing            |
manifest_map_server_tests        | manifest-jobs-map           |
manifest_map_server_tests        | route-optimisation          |
manifest_history_server_tests    | manifest-sms                |
manifest_history_server_tests    | manifest-history            |
manifest_history_server_tests    | manifest-billing            |
manifest_docket_server_tests     | manifest-docket             |
manifest_tests                   | ptv-import                  |
runsheet_server_tests            | run-sheet-builder           |
runsheet_server_tests            | run-sheet-search            |
runsheet_server_tests            | run-sheet-stop-edit         |
latejobs_server_tests            | late_jobs_demo              | dark
pricing_server_tests             | pricing-open                |
pricing_server_tests             | pricing-closed              |
checklist_server_tests           | despatcher-check-list       |
checklist_server_tests           | view-checklist              |
calendar_server_tests            | despatch-calendar           |
permanents_server_tests          | generate-permanents         |
project_server_tests             | project-info                |
project_server_tests             | project-overview            |
preferences_tests                | preferences_00              | dark
zone_editor_tests                | service_areas               |
ranks_tests                      | rank_maint                  |
LIST
)

rows=()
while IFS= read -r line; do
  [ -n "${line// /}" ] && rows+=("$line")
done <<< "$pictures"
field() { cut -d'|' -f"$2" <<< "$1" | sed 's/^ *//; s/ *$//'; }

targets=()
for row in "${rows[@]}"; do
  t="$(field "$row" 1)"
  [[ " ${targets[*]} " == *" $t "* ]] || targets+=("$t")
done

"$here/scripts/install-deps.sh"
# The picture tool, only for this script.
if ! dpkg-query -W -f='${Status}' pngquant 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends pngquant
fi

export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

# Old grabs out of the way, so that only what this run saved is copied.
for row in "${rows[@]}"; do
  g="$(field "$row" 2)"
  find "$build/tests" \( -name "$g-classic.png" -o -name "$g-dark.png" \) -delete
done
pattern="^($(IFS='|'; echo "${targets[*]}"))\$"
failed=0
ctest --test-dir "$build" -R "$pattern" --output-on-failure --parallel "$jobs" || failed=1

# Each picture whose grab this run saved is replaced; a picture no longer in
# the list goes.
mkdir -p "$out"
wanted=()
lost=0
copy() {  # copy <grab file> <picture name>
  local from="$1" to="$out/$2.png"
  # No dithering: flat window colours and text stay flat and pack small.
  pngquant --force --strip --nofs --speed 1 --output "$to" 256 -- "$from"
}
for row in "${rows[@]}"; do
  g="$(field "$row" 2)"
  name="${g// /-}"
  themes=(classic)
  [ "$(field "$row" 3)" = dark ] && themes+=(dark)
  for theme in "${themes[@]}"; do
    picture="$name"
    [ "$theme" = dark ] && picture="$name-dark"
    wanted+=("$picture.png")
    from="$(find "$build/tests" -name "$g-$theme.png" -print -quit)"
    if [ -z "$from" ]; then
      echo "No grab $g-$theme.png from $(field "$row" 1): $picture.png is left as it was." >&2
      lost=1
      continue
    fi
    copy "$from" "$picture"
  done
done
for f in "$out"/*.png; do
  [ -e "$f" ] || continue
  [[ " ${wanted[*]} " == *" $(basename "$f") "* ]] || rm -f "$f"
done
echo "$(ls "$out" | wc -l) pictures, $(du -sh "$out" | cut -f1) in $out."
if [ "$failed" -ne 0 ]; then
  echo "A window test failed: its pictures may show a fault." >&2
  exit 1
fi
exit "$lost"

#!/usr/bin/env bash
# Checks that a window's parts do not include the window back: no unit whose
# header the window's own files include (its pages, panels) includes the
# window's header; the parts see the window through its small interface.
# Prints each offending include as file:line and fails.
# Usage: scripts/check-window-parts.sh [source-root]   (default: this checkout)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
status=0

# check <folder under src/screens> <window class>
check() {
    local folder=$1 cls=$2 dir="$root/src/screens/$1"
    local own parts part file
    # The window's own files: its header and those that define its members.
    own="$dir/$cls.h $(grep -l "^[A-Za-z].*\b$cls::" "$dir"/*.cpp)"
    parts=$(grep -ho "#include \"screens/$folder/[A-Za-z0-9_]*\.h\"" $own |
            sed 's|.*/||; s|\.h"$||' | sort -u | grep -vx "$cls" || true)
    for part in $parts; do
        for file in "$dir/$part.h" "$dir/$part.cpp"; do
            [[ -f "$file" ]] || continue
            if grep -n "#include \"screens/$folder/$cls\.h\"" "$file" | sed "s|^|${file#"$root"/}:|"; then
                status=1
            fi
        done
    done
}

check driverdetails TFDriverDetails
check jobmodify TFJobMod
if [[ $status -eq 0 ]]; then
    echo "check-window-parts: no part includes its window's header"
fi
exit $status

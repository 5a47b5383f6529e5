#!/usr/bin/env bash
# Checks the layer rule: a source file under src/ includes only headers of its
# own layer and of the layers its library links (directly or through another
# layer). The layers and their links are read from src/CMakeLists.txt
# (despatch_layer, add_library and target_link_libraries), so the check
# follows the build. Prints each offending include as file:line and fails.
# Usage: scripts/check-layers.sh [source-root]   (default: this checkout)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cmakelists="$root/src/CMakeLists.txt"
[[ -f "$cmakelists" ]] || { echo "check-layers: $cmakelists not found" >&2; exit 2; }

# One line per layer: "<layer> <folder under src> <linked layers...>", the
# links closed over (a layer that links core also reaches platform).
layers="$(awk '
    { sub(/#.*/, ""); text = text " " $0 }
    function words(s, out,    n) { gsub(/[()]/, " ", s); return split(s, out, /[ \t\n]+/) }
    END {
        # despatch_layer(<name> DIR <dir> LIBS <libs...>)
        s = text
        while (match(s, /despatch_layer\([^)]*\)/)) {
            call = substr(s, RSTART + 15, RLENGTH - 15); s = substr(s, RSTART + RLENGTH)
            n = words(call, w); name = ""; mode = ""
            for (i = 1; i <= n; i++) {
                if (w[i] == "") continue
                if (name == "") { name = w[i]; layer[name] = 1; continue }
                if (w[i] == "DIR" || w[i] == "LIBS") { mode = w[i]; continue }
                if (mode == "DIR") { d = w[i]; sub(/.*\//, "", d); dir[name] = d }
                else if (mode == "LIBS") links[name] = links[name] " " w[i]
            }
        }
        # add_library(<name> ...): the program entry, in the folder of its name.
        s = text
        while (match(s, /add_library\([^)]*\)/)) {
            call = substr(s, RSTART + 12, RLENGTH - 12); s = substr(s, RSTART + RLENGTH)
            n = words(call, w)
            for (i = 1; i <= n; i++) if (w[i] != "") { if (!(w[i] in layer)) { layer[w[i]] = 1; dir[w[i]] = w[i] }; break }
        }
        # target_link_libraries(<name> PUBLIC|PRIVATE|INTERFACE <libs...>)
        s = text
        while (match(s, /target_link_libraries\([^)]*\)/)) {
            call = substr(s, RSTART + 22, RLENGTH - 22); s = substr(s, RSTART + RLENGTH)
            n = words(call, w); name = ""
            for (i = 1; i <= n; i++) {
                if (w[i] == "" || w[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
                if (name == "") { name = w[i]; continue }
                links[name] = links[name] " " w[i]
            }
        }
        # Close the links over the layers.
        for (l in layer) {
            n = split(links[l], w, " ")
            for (i = 1; i <= n; i++) if (w[i] in layer) reach[l, w[i]] = 1
        }
        do {
            changed = 0
            for (a in layer) for (b in layer) if ((a, b) in reach) for (c in layer)
                if (((b, c) in reach) && !((a, c) in reach)) { reach[a, c] = 1; changed = 1 }
        } while (changed)
        for (l in layer) {
            line = l " " (l in dir ? dir[l] : l)
            for (m in layer) if ((l, m) in reach) line = line " " (m in dir ? dir[m] : m)
            print line
        }
    }' "$cmakelists")"

[[ -n "$layers" ]] || { echo "check-layers: no layers found in $cmakelists" >&2; exit 2; }

cd "$root"
# file:line:text of every quoted include under src/, judged by the folder of
# the file (its layer) and the first folder of the included path.
if ! grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src |
    awk -v layers="$layers" '
        BEGIN {
            n = split(layers, rows, "\n")
            for (r = 1; r <= n; r++) {
                m = split(rows[r], w, " ")
                folder[w[2]] = 1; may[w[2], w[2]] = 1
                for (i = 3; i <= m; i++) may[w[2], w[i]] = 1
            }
        }
        {
            split($0, p, ":"); file = p[1]; line = p[2]
            split(file, parts, "/"); own = parts[2]
            if (!(own in folder)) next
            inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
            if (inc !~ /\//) next
            split(inc, ip, "/"); target = ip[1]
            if (!(target in folder) || ((own, target) in may)) next
            printf "%s:%s: includes \"%s\", but layer %s does not link %s\n", file, line, inc, own, target
            bad = 1
        }
        END { exit bad }'; then
    echo "check-layers: a file includes a header of a layer its library does not link" >&2
    exit 1
fi
echo "check-layers: every include follows the layer links"

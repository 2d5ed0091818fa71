#!/usr/bin/env bash
# Includes follow the link lines: a file may include headers of its own library and of the
# libraries its library links, directly or through them, as the CMakeLists under src/ declare
# them (quorvel_library ... PUBLIC_LIBS/PRIVATE_LIBS). A library's folder is the folder of its
# CMakeLists; a file belongs to the library of its deepest such folder. Prints each include
# that crosses to a library not linked, and exits 1 if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# "target folder dep dep ..." for every project library.
graph=$(find src -name CMakeLists.txt -print0 | xargs -0 awk '
  FNR == 1 { if (t != "") print line; t = ""; dir = FILENAME; sub("/CMakeLists.txt$", "", dir); sub("^src/", "", dir) }
  /quorvel_library\(/ { if (t != "") print line; match($0, /quorvel_library\([a-z_]+/); t = substr($0, RSTART + 16, RLENGTH - 16); line = t " " dir; open = 1 }
  open { n = split($0, w, /[ \t()]+/); for (i = 1; i <= n; i++) if (w[i] ~ /^quorvel_/ && w[i] != t) line = line " " w[i]; if ($0 ~ /\)/) open = 0 }
  END { if (t != "") print line }')

if ! bad=$(git ls-files 'src/*.cpp' 'src/*.h' | xargs grep -HnE '^\s*#\s*include\s+"[^"]+/' | awk -v graph="$graph" '
  BEGIN {
    n = split(graph, rows, "\n")
    for (r = 1; r <= n; r++) { m = split(rows[r], f, " "); folder[f[1]] = f[2]; for (i = 3; i <= m; i++) deps[f[1]] = deps[f[1]] " " f[i] }
    for (t in folder) { reach[t, t] = 1; changed = 1 }
    while (changed) {
      changed = 0
      for (t in folder) { m = split(deps[t], d, " "); for (i = 1; i <= m; i++) if (!((t, d[i]) in reach)) { reach[t, d[i]] = 1; changed = 1 }
        for (u in folder) if ((t, u) in reach) { m = split(deps[u], d, " "); for (i = 1; i <= m; i++) if (!((t, d[i]) in reach)) { reach[t, d[i]] = 1; changed = 1 } } }
    }
  }
  function owner(path,   t, best, len) {
    best = ""; len = -1
    for (t in folder) if ((path == folder[t] || index(path, folder[t] "/") == 1) && length(folder[t]) > len) { best = t; len = length(folder[t]) }
    return best
  }
  {
    file = $0; sub(/:.*/, "", file); sub("^src/", "", file)
    # The web module is built from the web layers and its plugin object, outside the shell library.
    if (file == "app/web_plugin.cpp") next
    inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
    from = owner(file); to = owner(inc)
    if (from != "" && to != "" && !((from, to) in reach)) print $0 "   (" from " does not link " to ")"
  }'); then exit 2; fi
if [ -n "$bad" ]; then
  echo "includes of a library that is not linked:"
  echo "$bad"
  exit 1
fi

#!/usr/bin/env bash
# Includes follow the link lines: a file may include headers of its own library and of the
# libraries its library links, directly or through them, as the CMakeLists under src/ declare
# them (quorvel_library ... PUBLIC_LIBS/PRIVATE_LIBS). A library's folder is the folder of its
# CMakeLists; a file belongs to the library of its deepest such folder. Every form of include
# is found as the compiler finds it: a quoted path first beside the including file ("x.h",
# "../../platform/kit/x.h"), then, like a path in angle brackets, under src/, the one include
# folder of the project's libraries. Headers found nowhere in the tree (the system's, the
# build's generated ones) are not the project's to check. Prints each include that crosses to
# a library not linked, and exits 1 if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# "target folder dep dep ..." for every project library.
graph=$(find src -name CMakeLists.txt -print0 | xargs -0 awk '
  FNR == 1 { if (t != "") print line; t = ""; dir = FILENAME; sub("/CMakeLists.txt$", "", dir); sub("^src/", "", dir) }
  /quorvel_library\(/ { if (t != "") print line; match($0, /quorvel_library\([a-z_]+/); t = substr($0, RSTART + 16, RLENGTH - 16); line = t " " dir; open = 1 }
  open { n = split($0, w, /[ \t()]+/); for (i = 1; i <= n; i++) if (w[i] ~ /^quorvel_/ && w[i] != t) line = line " " w[i]; if ($0 ~ /\)/) open = 0 }
  END { if (t != "") print line }')

if ! bad=$(git ls-files 'src/*.cpp' 'src/*.h' | xargs grep -HnE '^\s*#\s*include\s*[<"]' |
    awk -v graph="$graph" '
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
  # The tracked files, before the include lines.
  FNR == NR { tracked[$0] = 1; next }
  function owner(path,   t, best, len) {
    best = ""; len = -1
    for (t in folder) if ((path == folder[t] || index(path, folder[t] "/") == 1) && length(folder[t]) > len) { best = t; len = length(folder[t]) }
    return best
  }
  # The path with "." and ".." steps and doubled slashes taken out; "" when it climbs out of the tree.
  function normal(path,   parts, kept, n, k, i, out) {
    n = split(path, parts, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == "..") { if (k == 0) return ""; k--; continue }
      kept[++k] = parts[i]
    }
    out = kept[1]
    for (i = 2; i <= k; i++) out = out "/" kept[i]
    return out
  }
  {
    file = $0; sub(/:.*/, "", file)
    # The web module is built from the web layers and its plugin object, outside the shell library.
    if (file == "src/app/web_plugin.cpp") next
    line = $0; sub(/^[^:]*:[0-9]+:/, "", line)
    if (!match(line, /#[ \t]*include[ \t]*("[^"]+"|<[^>]+>)/)) next
    inc = substr(line, RSTART, RLENGTH); sub(/^#[ \t]*include[ \t]*/, "", inc)
    quoted = substr(inc, 1, 1) == "\""
    inc = substr(inc, 2, length(inc) - 2)
    found = ""
    if (quoted) { dir = file; sub(/\/[^\/]*$/, "", dir); path = normal(dir "/" inc); if (path in tracked) found = path }
    if (found == "") { path = normal("src/" inc); if (path in tracked) found = path }
    if (found !~ /^src\//) next
    from = owner(substr(file, 5)); to = owner(substr(found, 5))
    if (from != "" && to != "" && !((from, to) in reach)) print $0 "   (" from " does not link " to ")"
  }' <(git ls-files) -); then exit 2; fi
if [ -n "$bad" ]; then
  echo "includes of a library that is not linked:"
  echo "$bad"
  exit 1
fi

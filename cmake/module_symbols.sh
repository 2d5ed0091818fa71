#!/bin/sh
# Lists what a loadable module takes from the program: the symbols it leaves undefined that
# the program's static libraries define, and the statics of inline functions (GNU unique
# symbols) that both define, so that the two share one copy. Writes a linker script that
# makes the program keep those symbols and a dynamic list that exports them.
#   module_symbols.sh <module> <linker script> <dynamic list> <static library>...
set -eu
module=$1
imports=$2
exports=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
nm --defined-only --extern-only --format=just-symbols "$@" | grep -v -e ':$' -e '^$' | sort -u >"$tmp/defined"
{
  nm -D --undefined-only --format=just-symbols "$module"
  nm -D --defined-only "$module" | awk '$2 == "u" { print $3 }'
} | sort -u | comm -12 - "$tmp/defined" >"$tmp/needed"
awk '{ print "EXTERN(" $0 ")" }' "$tmp/needed" >"$imports.tmp"
awk 'BEGIN { print "{" } { print "  " $0 ";" } END { print "};" }' "$tmp/needed" >"$exports.tmp"
mv "$imports.tmp" "$imports"
mv "$exports.tmp" "$exports"

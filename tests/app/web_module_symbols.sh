#!/bin/sh
# The web module takes the app's code from the program (cmake/module_symbols.sh): checks that
# the two share one copy of every object with state, so that both see the same singletons.
#  - The module defines no data of its own that the program defines too (two copies of a
#    global, two registries, two notification centres).
#  - The statics of inline functions (GNU unique symbols) that both hold are exported by the
#    program, so the loader makes the module use the program's.
#  - Everything the module leaves undefined is found in the program or in the libraries the
#    module names, so the module loads.
#   web_module_symbols.sh <program> <module>
set -eu
program=$1
module=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names() { sed 's/@.*//' | sort -u; }

nm --defined-only --extern-only "$program" | awk '{ print $3 }' | names >"$tmp/program_all"
nm -D --defined-only "$program" | awk '{ print $3 }' | names >"$tmp/program_exported"
# Less the markers the linker puts in every object.
nm -D --defined-only "$module" | awk '$2 ~ /^[BDGS]$/ && $3 !~ /^(__bss_start|_edata|_end)$/ { print $3 }' |
  names >"$tmp/module_data"
nm -D --defined-only "$module" | awk '$2 == "u" { print $3 }' | names >"$tmp/module_unique"
nm -D --undefined-only "$module" | awk '$1 == "U" { print $2 }' | names >"$tmp/module_needs"
ldd "$module" | awk '$3 ~ /^\// { print $3 }' | while read -r library; do
  nm -D --defined-only "$library" | awk '{ print $3 }'
done | names >"$tmp/libraries"

failed=0
report() {
  if [ -s "$2" ]; then
    echo "$1:"
    c++filt <"$2" | sed 's/^/  /'
    failed=1
  fi
}
comm -12 "$tmp/module_data" "$tmp/program_all" >"$tmp/twice"
report "data both the program and the web module define" "$tmp/twice"
comm -12 "$tmp/module_unique" "$tmp/program_all" | comm -23 - "$tmp/program_exported" >"$tmp/unshared"
report "statics the web module holds that the program does not share" "$tmp/unshared"
sort -u "$tmp/program_exported" "$tmp/libraries" | comm -23 "$tmp/module_needs" - >"$tmp/missing"
report "symbols the web module needs that nothing it loads with defines" "$tmp/missing"
[ "$failed" -eq 0 ] && echo "the program and the web module share $(wc -l <"$tmp/program_exported") symbols"
exit "$failed"

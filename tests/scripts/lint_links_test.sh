#!/usr/bin/env bash
# scripts/lint_links.sh on a small tree of two libraries, low and high, where high links low: an
# include of high from low is caught in every form the compiler takes it in, and the includes
# the link lines allow, or that name no file of the tree, pass.
set -euo pipefail
lint=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/src/low/part" "$tree/src/high"
cp "$lint" "$tree/scripts/lint_links.sh"
printf 'quorvel_library(quorvel_low\n  SOURCES part/a.cpp)\n' >"$tree/src/low/CMakeLists.txt"
printf 'quorvel_library(quorvel_high\n  SOURCES b.cpp\n  PUBLIC_LIBS quorvel_low)\n' \
  >"$tree/src/high/CMakeLists.txt"
: >"$tree/src/low/part/a.h"
: >"$tree/src/high/b.h"
# high may include low's headers, in any form.
printf '#include "b.h"\n#include <low/part/a.h>\n#include "../low/part/a.h"\n' \
  >"$tree/src/high/b.cpp"
git -C "$tree" init -q
status=0

# What low/part/a.cpp holds | whether the check lets it pass.
cases=(
  '#include "a.h"|pass'
  '#include <low/part/a.h>|pass'
  '#include <vector>|pass'
  '#include "generated/a.moc"|pass'
  '#include "high/b.h"|fail'
  '#include <high/b.h>|fail'
  '#include "../../high/b.h"|fail'
  '#include"../../high/./b.h"|fail'
  '  #  include <low/../high/b.h>|fail'
)
for case in "${cases[@]}"; do
  line=${case%|*}
  want=${case##*|}
  printf '%s\n' "$line" >"$tree/src/low/part/a.cpp"
  git -C "$tree" add -A
  if out=$(bash "$tree/scripts/lint_links.sh" 2>&1); then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "'$line' in a file of low: wanted $want, got $got"
    echo "$out"
    status=1
  fi
done
exit $status

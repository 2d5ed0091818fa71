#!/usr/bin/env bash
# Layering checks that the compiler cannot make.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# rule FOLDER ALLOWED: every project include ("...") in FOLDER must start with one of the
# allowed prefixes (an extended regular expression alternative list).
rule() {
  local folder=$1 allowed=$2 bad
  [ -d "$folder" ] || return 0
  if bad=$(grep -rnE '^\s*#\s*include\s+"' "$folder" | grep -vE "#\s*include\s+\"($allowed)/"); then
    echo "$folder includes something outside ($allowed):"
    echo "$bad"
    status=1
  fi
}

# The platform layer stands alone and names nothing of the app above it.
rule src/platform          'platform'
rule src/platform/text     'platform/text'
rule src/platform/web      'platform/(foundation|net|web)'
rule src/platform/image    'platform/(foundation|net|kit|image)'
rule src/platform/av       'platform/(foundation|net|av)'
# Subsystems from the bottom up: each sees the layers below it, never those above.
rule src/core              'platform|core'
rule src/storage           'platform|core|storage'
rule src/engine            'platform|core|storage|engine'
rule src/ui                'platform|core|storage|engine|ui'
rule src/reader            'platform|core|storage|engine|ui|reader'
rule src/discovery         'platform|core|storage|engine|ui|reader|discovery'
rule src/shelf             'platform|core|storage|engine|ui|reader|discovery|shelf'
rule src/readerui          'platform|core|storage|engine|ui|reader|discovery|shelf|readerui'
rule src/media             'platform|core|storage|engine|ui|reader|discovery|shelf|readerui|media'
rule src/workshop          'platform|core|storage|engine|ui|reader|discovery|shelf|readerui|media|workshop'

# One code style for the whole tree (.clang-format); `clang-format -i FILE` mends a file.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/quorvel-format.$$; then
  echo "files not in the project's format (run clang-format -i on them):"
  grep -oE '^[^:]+:[0-9]+' /tmp/quorvel-format.$$ | cut -d: -f1 | sort -u
  status=1
fi
rm -f /tmp/quorvel-format.$$
exit $status

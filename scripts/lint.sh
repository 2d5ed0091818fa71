#!/usr/bin/env bash
# Layering checks that the compiler cannot make.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Includes follow the libraries' link lines (src/**/CMakeLists.txt).
bash scripts/lint_links.sh || status=1

# One code style for the whole tree (.clang-format); `clang-format -i FILE` mends a file.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/quorvel-format.$$; then
  echo "files not in the project's format (run clang-format -i on them):"
  grep -oE '^[^:]+:[0-9]+' /tmp/quorvel-format.$$ | cut -d: -f1 | sort -u
  status=1
fi
rm -f /tmp/quorvel-format.$$
exit $status

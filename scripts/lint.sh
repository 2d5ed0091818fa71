#!/usr/bin/env bash
# Layering checks that the compiler cannot make.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
# The platform layer stands alone: it includes nothing of the app above it.
if bad=$(grep -rnE '^\s*#\s*include\s+"' src/platform | grep -vE '#\s*include\s+"platform/'); then
  echo "src/platform includes something outside src/platform:"
  echo "$bad"
  status=1
fi
# The screen bases (ui) sit on platform, core, storage and engine; they never reach the
# screens built on them.
if bad=$(grep -rnE '^\s*#\s*include\s+"(reader|discovery|shelf|readerui|media|workshop|app)/' src/ui); then
  echo "src/ui includes a layer above it:"
  echo "$bad"
  status=1
fi
exit $status

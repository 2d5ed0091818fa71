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
# Web pages sit on foundation and the network layer only.
if bad=$(grep -rnE '^\s*#\s*include\s+"platform/' src/platform/web | grep -vE '"platform/(foundation|net|web)/'); then
  echo "src/platform/web includes a platform layer other than foundation and net:"
  echo "$bad"
  status=1
fi
exit $status

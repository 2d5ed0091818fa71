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
# The text layout stands on Qt alone: nothing of the app, no other stand-in.
if bad=$(grep -rnE '^\s*#\s*include\s+"' src/platform/text | grep -vE '#\s*include\s+"platform/text/'); then
  echo "src/platform/text includes something outside itself:"
  echo "$bad"
  status=1
fi
# The reader engine may use platform, core, storage, engine and ui, nothing above them.
if [ -d src/reader ] && bad=$(grep -rnE '^\s*#\s*include\s+"' src/reader | grep -vE '#\s*include\s+"(platform|core|storage|engine|ui|reader)/'); then
  echo "src/reader includes something above its layer:"
  echo "$bad"
  status=1
fi
# The image loader sits on foundation, net and kit only.
if bad=$(grep -rnE '^\s*#\s*include\s+"platform/' src/platform/image |
         grep -vE '"platform/(foundation|net|kit|image)/'); then
  echo "src/platform/image includes a platform folder other than foundation, net and kit:"
  echo "$bad"
  status=1
fi
exit $status

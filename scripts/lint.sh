#!/usr/bin/env bash
# Layering checks that the compiler cannot make.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Includes follow the libraries' link lines (src/**/CMakeLists.txt).
bash scripts/lint_links.sh || status=1

# The layers below the screens draw nothing: core, storage and the engine (its web-view fetcher,
# a library of its own, aside) include no Qt Widgets header. The kit is kept out by the link
# lines above; Widgets headers are found by name, from the installed QtWidgets folder, in angle
# brackets or in quotes (a quoted name not beside the file is looked for where an angle one is).
widgets_dir="$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || true)/QtWidgets"
widgets_names='QtWidgets|QWidget|QApplication'
if [ -d "$widgets_dir" ]; then
  widgets_names="$widgets_names|$(find "$widgets_dir" -maxdepth 1 -type f -name 'Q*' ! -name '*.h' -printf '%f\n' | paste -sd'|')"
fi
if widgets=$(git ls-files 'src/core/*' 'src/storage/*' 'src/engine/*' | grep -E '\.(cpp|h)$' |
    grep -v '^src/engine/webview/' | xargs grep -HnE "^\s*#\s*include\s*[<\"]($widgets_names)(/[^>\"]*)?[>\"]"); then
  echo "Qt Widgets included below the screens (core, storage, engine):"
  echo "$widgets"
  status=1
fi

# The keys of a query's user info and of the reading record stay in the engine (and in the
# files and scripts that hold them): the layers above read and build those records through the
# typed views of engine/records (ReadingRecord, QueryUserInfo, ParserParams). The workshop is
# left out: its editor, check and console show and edit a source's raw requests, keys and all.
if keyed=$(git ls-files 'src/ui/*' 'src/reader/*' 'src/discovery/*' 'src/shelf/*' 'src/readerui/*' \
    'src/media/*' 'src/app/*' | grep -E '\.(cpp|h)$' | xargs grep -HnE '"(cpIndex|cpTitle|parserParams)"' |
    grep -vE '^[^:]+:[0-9]+:\s*//'); then
  echo "record keys named above the engine (use the views of engine/records):"
  echo "$keyed"
  status=1
fi

# One code style for the whole tree (.clang-format); `clang-format -i FILE` mends a file.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/quorvel-format.$$; then
  echo "files not in the project's format (run clang-format -i on them):"
  grep -oE '^[^:]+:[0-9]+' /tmp/quorvel-format.$$ | cut -d: -f1 | sort -u
  status=1
fi
rm -f /tmp/quorvel-format.$$
exit $status

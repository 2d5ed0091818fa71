#!/usr/bin/env bash
# Installs the dependencies, builds the app and the fixture sites' loopback server, and starts
# the app on a demo home of its own: a novel site served on 127.0.0.1 with its book source
# already imported, so search, the book's detail and reading work offline. The user's own
# data is never touched (the demo home is QUORVEL_DEMO_HOME, else the XDG cache folder's
# "quorvel-demo"). The server stops when the app exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The server is built from the tests' support code, so the tests are configured (not built).
cmake --preset release -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF
cmake --build --preset release -j "$(nproc)" --target quorvel quorvel_fixture_server

export QUORVEL_HOME="${QUORVEL_DEMO_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-demo}"
mkdir -p "$QUORVEL_HOME"
# One demo per home at a time: a second app would only hand its start to the first.
exec 9>"$QUORVEL_HOME/demo.lock"
if ! flock -n 9; then
  echo "The demo is already running on $QUORVEL_HOME." >&2
  exit 1
fi

# The port of the last run when it is free, so the addresses the app kept (covers) still work.
port="$(cat "$QUORVEL_HOME/demo.port" 2>/dev/null || true)"
[[ "$port" =~ ^[0-9]+$ ]] || port=0
log="$QUORVEL_HOME/demo-server.log"
: >"$log"
build/release/tests/quorvel_fixture_server --port "$port" --home "$QUORVEL_HOME" \
  --sources tests/fixtures/sources/demo_novel.json demo_novel >"$log" 9>&- &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
# The server prints its address once it listens and the book source is in the demo home.
until [ -s "$log" ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The fixture server did not start." >&2
    exit 1
  fi
  sleep 0.1
done
url="$(head -n 1 "$log")"
echo "${url##*:}" >"$QUORVEL_HOME/demo.port"
echo "Demo site $url, demo home $QUORVEL_HOME"
build/release/src/app/quorvel "$@" 9>&-

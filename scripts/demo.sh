#!/usr/bin/env bash
# Installs the dependencies, builds the app and the fixture sites' loopback server, and starts
# the app on a demo home of its own: a novel site, an audio-book site, a video site (clips the
# build makes) and a comic site served on 127.0.0.1 with their book sources already imported,
# so search, the book's detail, reading, listening and watching work offline. The user's own
# data is never touched (the demo home is QUORVEL_DEMO_HOME, else the XDG cache folder's
# "quorvel-demo"). The server stops when the app exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The server is built from the tests' support code, so the tests are configured (not built).
cmake --preset release -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF
cmake --build --preset release -j "$(nproc)" --target quorvel quorvel_fixture_server quorvel_video_clips

export QUORVEL_HOME="${QUORVEL_DEMO_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-demo}"
mkdir -p "$QUORVEL_HOME"
# One demo per home at a time: a second app would only hand its start to the first.
exec 9>"$QUORVEL_HOME/demo.lock"
if ! flock -n 9; then
  echo "The demo is already running on $QUORVEL_HOME." >&2
  exit 1
fi

servers=()
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; wait "$s" 2>/dev/null || true; done' EXIT

# Serves one fixture site with its book sources. The port of the last run is taken again when
# it is free, so the addresses the app kept (covers) still work. One site at a time: each
# writes its sources into the demo home's store before it prints its address.
serve() {
  local site="$1" sources="$2"
  local port
  port="$(cat "$QUORVEL_HOME/$site.port" 2>/dev/null || true)"
  [[ "$port" =~ ^[0-9]+$ ]] || port=0
  local log="$QUORVEL_HOME/$site-server.log"
  : >"$log"
  build/release/tests/quorvel_fixture_server --port "$port" --home "$QUORVEL_HOME" \
    --sources "$sources" "$site" >"$log" 9>&- &
  servers+=("$!")
  until [ -s "$log" ]; do
    if ! kill -0 "${servers[-1]}" 2>/dev/null; then
      echo "The fixture server of $site did not start." >&2
      exit 1
    fi
    sleep 0.1
  done
  local url
  url="$(head -n 1 "$log")"
  echo "${url##*:}" >"$QUORVEL_HOME/$site.port"
  echo "Demo site $site at $url"
}

serve demo_novel tests/fixtures/sources/demo_novel.json
serve demo_audio tests/fixtures/sources/demo_audio.json
serve demo_video tests/fixtures/sources/demo_video.json
serve demo_comic tests/fixtures/sources/demo_comic.json
echo "Demo home $QUORVEL_HOME"
build/release/src/app/quorvel "$@" 9>&-

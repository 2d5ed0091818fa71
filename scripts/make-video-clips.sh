#!/usr/bin/env bash
# Makes the demo video site's clips in the given folder: three 8-second AVI clips (MPEG-4
# video) of GStreamer's test pictures, a key frame every second so that seeking lands where
# asked. AVI because the player's pipeline seeks it while streaming over HTTP; streamed WebM
# and MP4 refuse its seeks. Without GStreamer's command-line tool nothing is made; the tests
# that need the clips skip.
set -euo pipefail
out="$1"
mkdir -p "$out"
if ! command -v gst-launch-1.0 >/dev/null; then
  echo "gst-launch-1.0 is missing (scripts/install-deps.sh installs it): no video clips" >&2
  exit 0
fi
n=1
for pattern in smpte colors smpte75; do
  gst-launch-1.0 -q videotestsrc num-buffers=200 pattern="$pattern" \
    ! video/x-raw,width=320,height=180,framerate=25/1 \
    ! avenc_mpeg4 bitrate=400000 gop-size=25 ! avimux ! filesink location="$out/ep$n.avi.part"
  mv "$out/ep$n.avi.part" "$out/ep$n.avi"
  n=$((n + 1))
done

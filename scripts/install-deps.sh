#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvel builds and runs on. Safe to run again:
# when everything is present it returns without touching apt.
set -euo pipefail

PACKAGES=(
  # toolchain and test tools
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # a WebDAV server on loopback for the cloud store's tests; a private D-Bus with a keyring
  # for the desktop secret store's
  rclone dbus-daemon gnome-keyring
  # the window road test: a virtual X server, X input events, and XCB to read its screen
  xvfb xdotool xclip libxcb1-dev
  # foundation values, plists, JSON
  libsimdjson-dev libplist-dev
  # Qt: widgets, web engine, multimedia, speech, image formats
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-multimedia-dev qt6-speech-dev
  qt6-image-formats-plugins qt6-speech-speechd-plugin
  # Qt's own words (its file dialogs) in Chinese, as the rest of the app speaks
  qt6-translations-l10n
  # the speech engine's own English voices (the library, its voices and headers), and
  # espeak-ng's library and language data for reading Chinese books aloud
  flite1-dev libespeak-ng-dev espeak-ng-data
  # the web engine's helper process, and Mesa's software GL for its pages in real windows
  # (headless runs use the offscreen platform and need no GL)
  libqt6webenginecore6-bin libgl1-mesa-dri
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-pulseaudio
  # gst-launch-1.0, which makes the demo video clips at build time
  gstreamer1.0-tools
  # the media tests' own sound server (a null sink) and session bus
  pulseaudio dbus-daemon dbus-bin
  # script engine, HTTP, HTML, storage, compression, crypto, encodings
  libjavascriptcoregtk-4.1-dev libcurl4-openssl-dev libxml2-dev libsqlite3-dev
  zlib1g-dev libzip-dev libssl-dev libuchardet-dev libopencc-data
  # opencc_dict and the .ocd2 character dictionaries the build turns into text tables
  opencc libopencc1.1
  # the desktop entry and MIME types of the files the app opens (scripts/install-desktop.sh)
  shared-mime-info desktop-file-utils
  # fonts
  fonts-wqy-microhei fonts-materialdesignicons-webfont
  # the source-type marks (📄 🏞 🎧 🎬) in lists
  fonts-noto-color-emoji
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

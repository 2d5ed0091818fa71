#!/usr/bin/env bash
# Installs, for the current user, a desktop entry that starts the given program and the
# MIME types of the files it opens (".qbs" book sources, ".qts" typesetting, ".qms" themes,
# plain text), so the file manager offers Quorvel for them. Safe to run again.
#   scripts/install-desktop.sh /path/to/quorvel
set -euo pipefail
program="$(realpath -m "${1:?usage: install-desktop.sh PROGRAM}")"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data/applications" "$data/mime/packages"

cat > "$data/mime/packages/quorvel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-quorvel-sources">
    <comment>Quorvel book sources</comment>
    <glob pattern="*.qbs"/>
  </mime-type>
  <mime-type type="application/x-quorvel-typesetting">
    <comment>Quorvel typesetting</comment>
    <glob pattern="*.qts"/>
  </mime-type>
  <mime-type type="application/x-quorvel-theme">
    <comment>Quorvel reading theme</comment>
    <glob pattern="*.qms"/>
  </mime-type>
</mime-info>
XML

# The program path is quoted for the Exec key's rules (backslash, quote, dollar, backtick).
quoted="$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\\\&/g')"
cat > "$data/applications/quorvel.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Quorvel
Comment=Read web novels through book sources
Exec="$quoted" %F
Terminal=false
Categories=Office;Viewer;
MimeType=application/x-quorvel-sources;application/x-quorvel-typesetting;application/x-quorvel-theme;text/plain;font/ttf;font/otf;
DESKTOP

if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime" >/dev/null; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$data/applications"; fi
echo "installed $data/applications/quorvel.desktop"

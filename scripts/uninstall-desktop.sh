#!/usr/bin/env bash
# Removes what scripts/install-desktop.sh installed for the current user: the desktop entry
# and the MIME types of the app's files. The app's data is left alone. Safe to run again.
#   scripts/uninstall-desktop.sh
set -euo pipefail
data="${XDG_DATA_HOME:-$HOME/.local/share}"
rm -f "$data/applications/quorvel.desktop" "$data/mime/packages/quorvel.xml"
if command -v update-mime-database >/dev/null && [ -d "$data/mime" ]; then update-mime-database "$data/mime" >/dev/null; fi
if command -v update-desktop-database >/dev/null && [ -d "$data/applications" ]; then
    update-desktop-database -q "$data/applications"
fi
echo "removed the Quorvel desktop entry from $data"

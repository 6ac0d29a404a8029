#!/usr/bin/env bash
# Installs what the motion viewer and its browser tests need:
#  - Debian's chromium, the browser the tests drive headless;
#  - the npm packages Tools/Viewer/package-lock.json pins (three.js, which
#    kelutils view serves to the page, and playwright-core, which drives the
#    browser), with npm ci into build/viewer-packages, outside the sources.
# Needs node and npm (scripts/install-deps.sh), Debian's registry and the
# npm registry. Does nothing for a part already installed from the same lock
# file. The next configure finds the packages: the viewer then serves
# three.js and the tests labelled "browser" are added.
#
# --page-only: only the npm packages, for kelutils view (make view); no
# chromium.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
page_only=false
if [ "${1:-}" = "--page-only" ]; then page_only=true; fi

if ! $page_only && ! command -v chromium >/dev/null 2>&1; then
  echo "installing: chromium"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends chromium fonts-dejavu-core >/dev/null
fi

dest="$root/build/viewer-packages"
stamp="$dest/node_modules/.kel-package-lock.json"
if [ -f "$stamp" ] && cmp -s "$root/Tools/Viewer/package-lock.json" "$stamp"; then
  exit 0
fi
mkdir -p "$dest"
cp "$root/Tools/Viewer/package.json" "$root/Tools/Viewer/package-lock.json" "$dest/"
(cd "$dest" && npm ci --no-audit --no-fund --loglevel=error)
cp "$root/Tools/Viewer/package-lock.json" "$stamp"

#!/usr/bin/env bash
# Installs the Node packages the reader tests run through (the Khronos glTF
# validator and three.js, Tests/Tools/Readers) at the versions its
# package-lock.json pins, with npm ci into Tests/Tools/Readers/node_modules.
# Needs node and npm (scripts/install-deps.sh) and the npm registry. Does
# nothing when the installed tree was made from the same lock file. The next
# configure finds the tree and adds the tests labelled "readers".
set -euo pipefail
cd "$(dirname "$0")/../Tests/Tools/Readers"
stamp=node_modules/.kel-package-lock.json
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"

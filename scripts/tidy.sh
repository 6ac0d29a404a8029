#!/usr/bin/env bash
# clang-tidy over the module and the host, with the checks .clang-tidy
# lists (any finding is an error), on the default build's compile database
# (build/default/compile_commands.json, written for gcc, hence the extra
# argument). clang-tidy counts, for every file, the compiler warnings it
# did not show ("12 warnings generated."), and run-clang-tidy echoes each
# file's command line; those lines are left out, the findings stay. Exit
# status: run-clang-tidy's (not 0 on any finding).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
set +e
run-clang-tidy -p build/default -quiet -extra-arg=-Wno-unknown-warning-option \
  "$root/(Host|Plugins/Kelmora/Source/KelUtilsTools)/.*\.cpp$" 2>&1 |
  grep -Ev '^([0-9]+ warnings? (and [0-9]+ errors? )?generated\.|clang-tidy(-[0-9]+)? .*)$'
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ]; then echo "clang-tidy: no findings in the module and the host"; fi
exit "$status"

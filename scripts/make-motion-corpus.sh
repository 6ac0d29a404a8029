#!/usr/bin/env bash
# Regenerates the seed corpus of the motion fuzz targets (Fuzz/corpus/<form>)
# with the motion generator. The hand-made cases in Tests/Data/Motion/<form>
# are kept as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target KelMotionGenCorpus
rm -rf Fuzz/corpus
build/default/bin/KelMotionGenCorpus Fuzz/corpus

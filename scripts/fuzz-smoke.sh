#!/usr/bin/env bash
# Builds the motion fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a few seconds on a copy of its
# seed corpus (Fuzz/corpus/<form> and Tests/Data/Motion/<form>).
#
#   scripts/fuzz-smoke.sh              # 5 s per target (CI)
#   FUZZ_SECONDS=600 scripts/fuzz-smoke.sh   # a longer local run
#
# New inputs that libFuzzer finds stay in build/fuzz/work/<form>; crashing
# inputs are written there as crash-* and make the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${FUZZ_SECONDS:-5}"
BUILD=build/fuzz
JOBS="${JOBS:-4}"

cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DKEL_BUILD_FUZZ=ON -DKEL_SANITIZE=ON -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCHMARKS=OFF >/dev/null

FORMS=(body-whole body-frame body-frame-array face-whole face-frame face-frame-array face-control-rig)
TARGETS=()
for form in "${FORMS[@]}"; do TARGETS+=("Fuzz_${form//-/_}"); done
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for form in "${FORMS[@]}"; do
  work="$BUILD/work/$form"
  mkdir -p "$work"
  cp -n Fuzz/corpus/"$form"/* "$work"/ 2>/dev/null || true
  if [ -d "Tests/Data/Motion/$form" ]; then cp -n Tests/Data/Motion/"$form"/* "$work"/ 2>/dev/null || true; fi
  echo "== fuzzing $form for ${SECONDS_PER_TARGET}s"
  if ! "$BUILD/bin/Fuzz_${form//-/_}" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" "$work" 2>"$BUILD/work/$form.log"; then
    echo "fuzz target for $form failed; see $BUILD/work/$form.log" >&2
    tail -30 "$BUILD/work/$form.log" >&2
    status=1
  else
    tail -1 "$BUILD/work/$form.log"
  fi
done
exit $status

#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a few seconds on a copy of its
# seed corpus (Fuzz/corpus/<name>, and Tests/Data/Motion/<form> for the
# motion forms), with the target's dictionary of tokens (Fuzz/dict/<name>.dict)
# where it has one.
#
#   scripts/fuzz-smoke.sh                        # 5 s per target (CI)
#   FUZZ_SECONDS=600 scripts/fuzz-smoke.sh       # a longer local run
#   FUZZ_TARGETS="paths redaction" scripts/fuzz-smoke.sh   # some targets only
#
# New inputs that libFuzzer finds stay in build/fuzz/work/<name>; crashing
# inputs are written there as crash-* and make the script fail.
#
# Then the whole-body and whole-face targets run once more, built with the
# motion parser's portable kernels (build/fuzz-portable), so both forms of
# the vectorised code are fuzzed; FUZZ_PORTABLE=0 leaves that run out.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${FUZZ_SECONDS:-5}"
BUILD="${BUILD_DIR:-build/fuzz}"
JOBS="${JOBS:-4}"

cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DKEL_BUILD_FUZZ=ON -DKEL_SANITIZE=ON -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCHMARKS=OFF \
  -DKEL_PORTABLE_KERNELS="${KEL_PORTABLE_KERNELS:-OFF}" >/dev/null

# name and the largest input worth trying (the targets pass over larger ones).
declare -A MAX_LEN=(
  [body-whole]=65536 [body-frame]=65536 [body-frame-array]=65536 [face-whole]=65536
  [face-frame]=65536 [face-frame-array]=65536 [face-control-rig]=65536
  [host-json]=65536 [response-readers]=16384 [redaction]=16384 [wav-header]=4096
  [export-writers]=16384 [byte-buffer]=4096 [paths]=4096
  [motion-cache]=16384 [content-decoding]=65536 [viewer-requests]=20000
)
ALL=(body-whole body-frame body-frame-array face-whole face-frame face-frame-array face-control-rig
  host-json response-readers redaction wav-header export-writers byte-buffer paths motion-cache content-decoding
  viewer-requests)
read -r -a NAMES <<<"${FUZZ_TARGETS:-${ALL[*]}}"
TARGETS=()
for name in "${NAMES[@]}"; do
  if [ -z "${MAX_LEN[$name]:-}" ]; then
    echo "no fuzz target $name" >&2
    exit 2
  fi
  TARGETS+=("Fuzz_${name//-/_}")
done
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for name in "${NAMES[@]}"; do
  work="$BUILD/work/$name"
  mkdir -p "$work"
  cp -n Fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  if [ -d "Tests/Data/Motion/$name" ]; then cp -n Tests/Data/Motion/"$name"/* "$work"/ 2>/dev/null || true; fi
  echo "== fuzzing $name for ${SECONDS_PER_TARGET}s"
  dict=()
  if [ -f "Fuzz/dict/$name.dict" ]; then dict=(-dict="Fuzz/dict/$name.dict"); fi
  if ! "$BUILD/bin/Fuzz_${name//-/_}" -max_total_time="$SECONDS_PER_TARGET" -max_len="${MAX_LEN[$name]}" \
      -rss_limit_mb=2048 "${dict[@]}" -artifact_prefix="$work/" "$work" 2>"$BUILD/work/$name.log"; then
    echo "fuzz target $name failed; see $BUILD/work/$name.log" >&2
    tail -30 "$BUILD/work/$name.log" >&2
    status=1
  else
    tail -1 "$BUILD/work/$name.log"
  fi
done
if [ "${KEL_PORTABLE_KERNELS:-OFF}" = OFF ] && [ -z "${FUZZ_TARGETS:-}" ] && [ "${FUZZ_PORTABLE:-1}" != 0 ]; then
  echo "== the motion parser's portable kernels"
  KEL_PORTABLE_KERNELS=ON BUILD_DIR=build/fuzz-portable FUZZ_TARGETS="body-whole face-whole" "$0" || status=1
fi
exit $status

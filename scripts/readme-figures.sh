#!/usr/bin/env bash
# The README's figures, measured and written in one go (make figures):
#  1. builds the release preset's benchmarks (and the default preset's
#     kelutils, whose demo the Quick start quotes);
#  2. runs every benchmark once, in turn, each program's ratios side by side
#     in its own run, and kelutils demo;
#  3. writes their summary lines into README.md between the markers
#     "<!-- figures:NAME -->" and "<!-- /figures:NAME -->", headed by the
#     build and the machine they came from (scripts/readme-figures.mjs).
# The programs' whole output stays in build/figures/ for a closer look.
# Nothing between the markers is written by hand, so the figures cannot
# drift from what the code does; the prose around them says what each line
# means. Takes several minutes (the HTTP and soak benchmarks most of it);
# a quiet machine gives steadier figures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

cmake --preset release -DKEL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "$jobs" >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target kelutils >/dev/null

out="$root/build/figures"
rm -rf "$out"
mkdir -p "$out"
bin="$root/build/release/bin"

# Where the figures came from, for their heading.
{
  echo "commit=$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!README.md' || echo ' (with changes)')"
  echo "date=$(date -u +%Y-%m-%d)"
  echo "cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)"
  echo "cores=$jobs"
  echo "load=$(cut -d' ' -f1 /proc/loadavg)"
  echo "system=$(. /etc/os-release && echo "$PRETTY_NAME")"
  compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[^=]*=//p' build/release/CMakeCache.txt)"
  echo "compiler=$("$compiler" --version | head -1)"
  echo "build=$(sed -n 's/^CMAKE_BUILD_TYPE:[^=]*=//p' build/release/CMakeCache.txt)"
  echo "demo-build=$(sed -n 's/^CMAKE_BUILD_TYPE:[^=]*=//p' build/default/CMakeCache.txt)"
} >"$out/machine.txt"

run() { # name, command...
  local name="$1"
  shift
  echo "running $name" >&2
  "$@" >"$out/$name.txt" 2>&1 || { echo "$name failed; its output is in $out/$name.txt" >&2; exit 1; }
}
run sha1 "$bin/BenchSha1Bench"
run bytearray "$bin/BenchByteArrayBench"
run http "$bin/BenchHttpBench"
run motion-parse "$bin/BenchMotionParseBench"
run peak-fstring "$bin/BenchMotionPeakMemory" 600 fstring
run peak-utf8 "$bin/BenchMotionPeakMemory" 600 utf8
run no-hitch "$bin/BenchNoHitchBench"
run motion-node "$bin/BenchMotionNodeBench"
run motion-player "$bin/BenchMotionPlayer"
run session "$bin/BenchSessionBench"
run soak "$bin/BenchHttpSoak" --requests 7500 --inflight 48
run demo build/default/bin/kelutils demo --out build/demo

node scripts/readme-figures.mjs "$out" README.md
echo "README.md: figures written from $out" >&2

#!/usr/bin/env bash
# Configures and builds the project into a build folder.
# Usage: scripts/build.sh [--sanitize] [extra cmake -D options...]
# Builds into build/ (or build-sanitize/ with --sanitize). TRELK_TARGET=name builds one target.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

buildDir="$root/build"
opts=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  buildDir="$root/build-sanitize"
  opts+=(-DTRELK_SANITIZE=ON -DTRELK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
if [ -n "${CI:-}" ] || [ -n "${TRELK_WERROR:-}" ]; then
  opts+=(-DTRELK_WERROR=ON)
fi
jobs=${TRELK_JOBS:-$(nproc)}
# Paths relative to the checkout in ccache's keys, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$buildDir" -G Ninja "${opts[@]}" "$@" >/dev/null
targets=()
if [ -n "${TRELK_TARGET:-}" ]; then
  targets=(--target "$TRELK_TARGET")
fi
cmake --build "$buildDir" --parallel "$jobs" "${targets[@]}"

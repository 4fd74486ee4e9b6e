#!/usr/bin/env bash
# The main job: builds the desktop runner and runs it.
# Usage: scripts/demo.sh [trelk-sim arguments]   (default: the runner's main job, `demo`;
#        options alone, such as --out DIR, go to `demo`)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TRELK_TARGET=trelk-sim bash "$root/scripts/build.sh" >&2
sim="$root/build/apps/trelk-sim/trelk-sim"
if [ $# -eq 0 ] || [ "${1#-}" != "$1" ]; then
  set -- demo "$@"
fi
exec "$sim" "$@"

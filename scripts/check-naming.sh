#!/usr/bin/env bash
# Checks the naming voice (.clang-tidy) in the C++ files a change touches, so a new name in
# another voice fails before it lands. Only touched files are read, which keeps it cheap.
# Usage: scripts/check-naming.sh [BASE]
#   BASE defaults to where this branch left main (on main itself: the previous commit); the
#   change is everything since BASE, committed or not. Needs a built build/ (its compile
#   database and ninja's header dependencies; TRELK_BUILD_DIR for another build folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
buildDir=${TRELK_BUILD_DIR:-$root/build}
if [ ! -f "$buildDir/compile_commands.json" ]; then
  echo "check-naming: no $buildDir/compile_commands.json (build first)" >&2
  exit 2
fi
base=${1:-}
if [ -z "$base" ]; then
  if git rev-parse -q --verify main >/dev/null; then
    base=$(git merge-base HEAD main)
  fi
  if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
    base=$(git rev-parse -q --verify HEAD~1 || true)
  fi
fi
if [ -z "$base" ]; then
  echo "check-naming: nothing to compare with"
  exit 0
fi
# Fuzz targets are only in a fuzz build's compile database.
mapfile -t files < <(git diff --name-only --diff-filter=AMR "$base" -- \
  'engine/*' 'platform/*' 'module/*' 'apps/*' 'jni/*' 'tests/*' 'bench/*' 'assets/*' |
  grep -E '\.(cpp|h)$' || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "check-naming: no C++ file changed since ${base:0:12}"
  exit 0
fi
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
# One job per file: a source on its own; a header through a source that includes it (ninja's
# recorded dependencies), with only that header's findings shown.
python3 - "$buildDir" "${files[@]}" >"$buildDir/check-naming.jobs" <<'PY'
import json, os, subprocess, sys
build, files = sys.argv[1], sys.argv[2:]
root = os.getcwd()
db = json.load(open(os.path.join(build, 'compile_commands.json')))
# A unity build's database names its batches (Unity/unity_0_cxx.cxx); each source in a batch
# gets the batch's command of its own, in a database of the check's own.
expanded = []
for e in db:
    expanded.append(e)
    if '/Unity/unity_' not in e['file']:
        continue
    for line in open(e['file']):
        if line.startswith('#include "'):
            source = line[len('#include "'):].rstrip().rstrip('"')
            entry = dict(e, file=source)
            if 'command' in entry:
                entry['command'] = entry['command'].replace(e['file'], source)
            else:
                entry['arguments'] = [source if a == e['file'] else a for a in entry['arguments']]
            expanded.append(entry)
os.makedirs(os.path.join(build, 'check-naming-db'), exist_ok=True)
json.dump(expanded, open(os.path.join(build, 'check-naming-db', 'compile_commands.json'), 'w'))
sources = {os.path.realpath(e['file']) for e in expanded}
by_output = {}
for e in db:
    args = e.get('arguments') or e['command'].split()
    if '-o' in args:
        out = args[args.index('-o') + 1]
        by_output[os.path.realpath(os.path.join(e['directory'], out))] = e['file']
includer = {}
deps = subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True).stdout
target = None
for line in deps.splitlines():
    if line and not line.startswith(' '):
        target = os.path.realpath(os.path.join(build, line.split(':')[0]))
    elif line.strip() and target in by_output:
        header = os.path.realpath(os.path.join(build, line.strip()))
        includer.setdefault(header, by_output[target])
for f in files:
    path = os.path.realpath(f)
    if path in sources:
        print(f'{path}\t^$')
    elif path.endswith('.h') and path in includer:
        print(f'{includer[path]}\t^{path}$')
    elif path.endswith('.h'):
        print(f'{path}\t^$')  # included nowhere yet: on its own
PY
: >"$buildDir/check-naming.log"
status=0
tr '\t' '\n' <"$buildDir/check-naming.jobs" |
  xargs -r -d '\n' -n 2 -P "${TRELK_JOBS:-$(nproc)}" sh -c \
    '"$0" -p "$1" --quiet --extra-arg=-w --header-filter="$3" "$2" 2>/dev/null' \
    "$tidy" "$buildDir/check-naming-db" >>"$buildDir/check-naming.log" || status=$?
if [ $status -ne 0 ] || grep -q 'error:' "$buildDir/check-naming.log"; then
  grep -A3 'error:' "$buildDir/check-naming.log" >&2 || cat "$buildDir/check-naming.log" >&2
  echo "check-naming: names outside the voice in changed files (README, \"Naming\")" >&2
  exit 1
fi
echo "check-naming: ${#files[@]} changed files keep the naming voice"

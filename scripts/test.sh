#!/usr/bin/env bash
# Builds everything and runs every test.
# Usage: scripts/test.sh [--sanitize]   (the sanitizer build uses build-sanitize/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
buildDir="$root/build"
if [ "${1:-}" = "--sanitize" ]; then
  buildDir="$root/build-sanitize"
fi
bash "$root/scripts/build.sh" "$@"
# CI (and a landing built with CI=1) also checks the naming voice of the files the change touched.
if [ -n "${CI:-}" ] && [ "${1:-}" != "--sanitize" ]; then
  bash "$root/scripts/check-naming.sh"
fi
# intercept_tls_get_addr=0: the leak checker otherwise walks the dynamic TLS of libraries the GL
# driver loads, and one of its ranges is bogus there ("DTLS 28 at 0x10d1-0x18000021d3", then
# "Tracer caught signal 11" and a fatal error after the test passed).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}
ctest --test-dir "$buildDir" --output-on-failure --parallel "${TRELK_JOBS:-$(nproc)}"

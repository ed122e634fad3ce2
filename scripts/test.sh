#!/usr/bin/env bash
# Sets up, builds (Release) and runs every test; then builds the tree again with AddressSanitizer and
# UndefinedBehaviorSanitizer (Debug, in its own build folder) and runs every test there: any sanitizer report
# fails. VALDRIX_SKIP_SANITIZERS=1 leaves the second run out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${VALDRIX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRIX_WERROR=ON
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure

if [ "${VALDRIX_SKIP_SANITIZERS:-0}" = "1" ]; then
    exit 0
fi
sanitized="${VALDRIX_SANITIZE_BUILD_DIR:-$root/build-asan}"
# Each sanitized test program runs as four processes (GoogleTest shards of its cases) rather than one process a case:
# a sanitized process takes about a second to start and end.
cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDRIX_SANITIZE=ON -DVALDRIX_BENCHMARKS=OFF \
    -DVALDRIX_TEST_SHARDS=4 -DVALDRIX_WERROR=ON
cmake --build "$sanitized" -j"$(nproc)"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Leaks inside system libraries (font configuration, D-Bus, Qt's platform plugins) are theirs, not ours.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-system-libraries.supp:print_suppressions=0"
# The sanitized Debug build runs several times slower: each test gets 15 minutes.
ctest --test-dir "$sanitized" -j"$(nproc)" --timeout 900 --output-on-failure

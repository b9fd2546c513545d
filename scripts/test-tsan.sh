#!/usr/bin/env bash
# The archiver and its tests built with ThreadSanitizer into build-tsan/ (or the folder given as
# $1), and the archiver's suite run there (ctest -L archiver): the threads that decode a zip's
# entries, the writing thread and the stop-request watcher are checked for data races and for locks
# taken in two orders. Any report fails the test that hit it. Further arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
shift || true
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$root/.ci/tsan.supp"
bash "$root/scripts/configure.sh" "$build" -DAUTOEXTRACT_TSAN=ON
cmake --build "$build" --target archiver_tests -j"$(nproc)"
ctest --test-dir "$build" -L archiver --output-on-failure -j"$(nproc)" --timeout 900 "$@"

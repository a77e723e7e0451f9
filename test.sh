#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL server with
# a read-only streaming standby and runs every test on both backends; builds
# the Debian packages and tries them on this machine (scripts/package-check.sh,
# as root); then runs every test once more in a build with the address and
# undefined-behaviour sanitizers (build-sanitize/), and the tests that start
# threads in a build with the thread sanitizer (build-tsan/), on the same
# servers. Every build treats a compiler warning as an error. The servers are
# stopped on every exit.
#
# The tests mostly wait (on servers, child processes, time limits), so they
# run several at a time, and the sanitizer trees are compiled, at a lower
# priority, while the tests of the tree before them run.
set -euo pipefail
cd "$(dirname "$0")"
started=$SECONDS
say() { printf '[test] %s (%dm%02ds)\n' "$1" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }
scripts/install-deps.sh
export RECALL_WERROR=1
scripts/build.sh
say "built build/"

PGTMP=$(mktemp -d /tmp/recall-pg.XXXXXX)
rmdir "$PGTMP"
LOGS=$(mktemp -d /tmp/recall-test-logs.XXXXXX)
builder=
cleanup() {
  [ -n "$builder" ] && kill -- "-$builder" 2>/dev/null
  scripts/pg-test-server.sh stop "$PGTMP-standby"
  scripts/pg-test-server.sh stop "$PGTMP"
  rm -rf "$LOGS"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
echo "[test] starting a throwaway PostgreSQL server"
RECALL_TEST_PG_URI=$(scripts/pg-test-server.sh start "$PGTMP") || {
  echo "[test] FAILED: PostgreSQL could not be started; the tests need it" >&2; exit 1; }
export RECALL_TEST_PG_URI
echo "[test] starting its read-only standby"
RECALL_TEST_PG_STANDBY_URI=$(scripts/pg-test-server.sh standby "$PGTMP-standby") || {
  echo "[test] FAILED: the PostgreSQL standby could not be started; the tests need it" >&2; exit 1; }
export RECALL_TEST_PG_STANDBY_URI

# Builds a tree in the background, its output kept for when it is needed.
build_behind() {
  local dir=$1
  shift
  # A process group of its own, so an early exit stops the compilers too.
  setsid env RECALL_BUILD_DIR="$dir" "$@" nice -n 10 scripts/build.sh >"$LOGS/$dir.log" 2>&1 &
  builder=$!
}
# Waits for that build; shows its output when it failed.
wait_build() {
  local dir=$1
  if ! wait "$builder"; then
    builder=
    cat "$LOGS/$dir.log" >&2
    echo "[test] FAILED: building $dir" >&2
    exit 1
  fi
  builder=
  say "built $dir/"
}

build_behind build-sanitize RECALL_SANITIZE=1
say "running the tests (build-sanitize/ compiles meanwhile)"
ctest --test-dir build --output-on-failure -j4 "$@"

if [ "$(id -u)" -eq 0 ]; then
  scripts/package-check.sh build
else
  echo "[test] not root: the Debian packages are not installed and tried (scripts/package-check.sh)"
fi

wait_build build-sanitize
build_behind build-tsan RECALL_TSAN=1
say "running the tests in the sanitizer build (build-tsan/ compiles meanwhile)"
# Any finding ends the test that made it; leaks of the system libraries we
# cannot fix are listed, with the reason, in the suppressions file.
# intercept_tls_get_addr=0: the leak checker of this compiler's runtime
# crashes on the dynamic thread-local blocks of Qt's plugins. No
# strict_string_checks: libxkbcommon hands strndup unterminated buffers with
# their length, which is allowed.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0 \
  ctest --test-dir build-sanitize --output-on-failure -j3 "$@"

wait_build build-tsan
say "running the tests that start threads in the thread-sanitizer build"
# A data race fails the test that shows it (the runtime's exit status);
# races inside libraries built without the sanitizer are listed, with the
# reason, in the suppressions file. die_after_fork=0: QProcess forks while
# other threads run, and its child only executes the tool.
# ignore_noninstrumented_modules=1: Qt is built without the sanitizer, so the
# locks and wait conditions inside it (QThread::wait, its thread pool) are
# invisible and its own memory traffic would be reported as races.
TSAN_OPTIONS=suppressions=$PWD/scripts/tsan-suppressions.txt:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1 \
  ctest --test-dir build-tsan --output-on-failure -j2
say "every pass passed"

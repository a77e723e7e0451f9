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
# priority, while the tests of the trees before them run.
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
lanes=()
cleanup() {
  local pid
  for pid in "${lanes[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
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

# The sanitizer trees are built one after the other in the background, at a
# lower priority, and each tree's tests start as soon as it is built: while
# the next tree compiles (a first run) or at once, beside the plain tree's
# tests (a run with nothing to compile). Their output is shown in order
# once the plain tree's tests and the packages are done.
lane() { # NAME COMMAND...: runs in a process group of its own, output kept
  local name=$1
  shift
  setsid "$@" >"$LOGS/$name.log" 2>&1 &
  lanes+=("$!")
  echo "$!" >"$LOGS/$name.pid"
}
build_tree() { # DIR VAR=VALUE...: builds, then leaves DIR.built or DIR.failed
  local dir=$1
  shift
  if env RECALL_BUILD_DIR="$dir" "$@" nice -n 10 scripts/build.sh >"$LOGS/$dir.build.log" 2>&1; then
    touch "$LOGS/$dir.built"
  else
    touch "$LOGS/$dir.failed"
    return 1
  fi
}
export -f build_tree
export LOGS
await_tree() { # DIR: waits for its build; false when it failed
  while [ ! -e "$LOGS/$1.built" ]; do
    [ -e "$LOGS/$1.failed" ] && return 1
    sleep 1
  done
}
export -f await_tree

lane builds bash -c 'build_tree build-sanitize RECALL_SANITIZE=1 && build_tree build-tsan RECALL_TSAN=1'

# Any finding ends the test that made it; leaks of the system libraries we
# cannot fix are listed, with the reason, in the suppressions file.
# intercept_tls_get_addr=0: the leak checker of this compiler's runtime
# crashes on the dynamic thread-local blocks of Qt's plugins. No
# strict_string_checks: libxkbcommon hands strndup unterminated buffers with
# their length, which is allowed.
lane asan env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0 \
  bash -c 'await_tree build-sanitize && exec ctest --test-dir build-sanitize --output-on-failure -j3 "$@"' - "$@"
# A data race fails the test that shows it (the runtime's exit status);
# races inside libraries built without the sanitizer are listed, with the
# reason, in the suppressions file. die_after_fork=0: QProcess forks while
# other threads run, and its child only executes the tool.
# ignore_noninstrumented_modules=1: Qt is built without the sanitizer, so the
# locks and wait conditions inside it (QThread::wait, its thread pool) are
# invisible and its own memory traffic would be reported as races.
lane tsan env TSAN_OPTIONS=suppressions=$PWD/scripts/tsan-suppressions.txt:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1 \
  bash -c 'await_tree build-tsan && exec ctest --test-dir build-tsan --output-on-failure -j2'

say "running the tests (the sanitizer trees build meanwhile)"
ctest --test-dir build --output-on-failure -j4 "$@"

if [ "$(id -u)" -eq 0 ]; then
  scripts/package-check.sh build
else
  echo "[test] not root: the Debian packages are not installed and tried (scripts/package-check.sh)"
fi

# Shows a lane's output once it has ended; false when it failed.
finish() { # NAME WHAT
  local pid
  pid=$(cat "$LOGS/$1.pid")
  local status=0
  wait "$pid" || status=$?
  cat "$LOGS/$1.log"
  return $status
}
for dir in build-sanitize build-tsan; do
  await_tree "$dir" || {
    finish builds || true
    cat "$LOGS/$dir.build.log" >&2
    echo "[test] FAILED: building $dir" >&2
    exit 1
  }
  say "built $dir/"
  if [ "$dir" = build-sanitize ]; then
    say "the tests in the sanitizer build (address and undefined behaviour):"
    finish asan || { echo "[test] FAILED: the tests in build-sanitize/" >&2; exit 1; }
  else
    say "the tests that start threads in the thread-sanitizer build:"
    finish tsan || { echo "[test] FAILED: the tests in build-tsan/" >&2; exit 1; }
  fi
done
finish builds >/dev/null
say "every pass passed"

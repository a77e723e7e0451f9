#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL server and
# runs every test on both backends. The server is stopped on every exit.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
PGTMP=$(mktemp -d /tmp/recall-pg.XXXXXX)
rmdir "$PGTMP"
trap 'scripts/pg-test-server.sh stop "$PGTMP"' EXIT
trap 'exit 130' INT TERM
echo "[test] starting a throwaway PostgreSQL server"
RECALL_TEST_PG_URI=$(scripts/pg-test-server.sh start "$PGTMP") || {
  echo "[test] FAILED: PostgreSQL could not be started; the tests need it" >&2; exit 1; }
export RECALL_TEST_PG_URI
echo "[test] running the tests"
ctest --test-dir build --output-on-failure -j2 "$@"

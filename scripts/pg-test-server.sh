#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server for the tests: temporary data directory,
# loopback only, password logins.
#   pg-test-server.sh start DIR   -> prints the superuser URI on stdout
#   pg-test-server.sh standby DIR -> a read-only streaming standby of the
#       server RECALL_TEST_PG_URI names (the URI start printed; in the
#       environment, as it carries the password), on another port; prints
#       its superuser URI
#   pg-test-server.sh stop DIR    (either kind)
set -euo pipefail
BIN=/usr/lib/postgresql/15/bin
cmd=${1:?start|standby|stop}; dir=${2:?data directory}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Starts the server of $dir/data on port $1 (loopback and a socket in $dir).
start_server() {
  as_owner "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $1 -c unix_socket_directories=$dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start >/dev/null \
    || { echo "PostgreSQL did not start:" >&2; cat "$dir/server.log" >&2 || true; exit 1; }
}

case "$cmd" in
start)
  [ -x "$BIN/initdb" ] || { echo "PostgreSQL 15 is not installed ($BIN/initdb missing)" >&2; exit 1; }
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  chmod 700 "$dir"
  pw=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  printf '%s\n' "$pw" > "$dir.pw"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir.pw"
  as_owner "$BIN/initdb" -D "$dir/data" -U recall_admin --pwfile="$dir.pw" \
      --auth-host=scram-sha-256 --auth-local=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir.initdb.log" 2>&1 \
    || { echo "initdb failed:" >&2; cat "$dir.initdb.log" >&2; exit 1; }
  rm -f "$dir.pw"
  port=$(free_port)
  start_server "$port"
  echo "postgresql://recall_admin:$pw@127.0.0.1:$port/postgres"
  ;;
standby)
  primary=${RECALL_TEST_PG_URI:?RECALL_TEST_PG_URI must name the primary}
  # postgresql://USER:PASSWORD@HOST:PORT/DB, as start prints it.
  rest=${primary#postgresql://}
  user=${rest%%:*}; rest=${rest#*:}
  pw=${rest%%@*}; rest=${rest#*@}
  host=${rest%%:*}; rest=${rest#*:}
  pport=${rest%%/*}
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  chmod 700 "$dir"
  # -R writes the standby's settings (standby.signal, primary_conninfo);
  # the primary's default pg_hba and wal_level already allow replication.
  PGPASSWORD=$pw as_owner "$BIN/pg_basebackup" -h "$host" -p "$pport" -U "$user" -D "$dir/data" -R -X stream \
      >"$dir.basebackup.log" 2>&1 \
    || { echo "pg_basebackup failed:" >&2; cat "$dir.basebackup.log" >&2; exit 1; }
  rm -f "$dir.basebackup.log"
  port=$(free_port)
  start_server "$port"
  echo "postgresql://$user:$pw@127.0.0.1:$port/postgres"
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_owner "$BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir" "$dir.pw" "$dir.initdb.log" "$dir.basebackup.log"
  ;;
*) echo "usage: $0 start|standby|stop DIR" >&2; exit 2 ;;
esac

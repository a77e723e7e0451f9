#!/usr/bin/env bash
# The main job on the embedded database: installs what is missing, builds the
# module and its programs, creates the demo plant database when it does not
# exist yet, checks the module's connection through recall-host, and then
# opens the recall report window through the host (on a display), or writes
# the recall report of the plant's last seven slaughter days as PDF and CSV
# (without one).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# Only what the main job runs: the module and its programs (the tests and
# benchmarks are built by test.sh).
scripts/build.sh --target recall_programs
BIN=build/bin
DEMO=${RECALL_DEMO_DIR:-demo}
mkdir -p "$DEMO"
DEMO=$(cd "$DEMO" && pwd) # the settings files name it from anywhere
chmod 700 "$DEMO"

# The application role's password is a module setting, never built in: the
# demo keeps its own settings file beside the plant database.
export RECALL_MODULE_SETTINGS="$DEMO/module.ini"
if [ ! -f "$RECALL_MODULE_SETTINGS" ]; then
  umask 077
  printf '[role]\nname=TULMO_USER\npassword=%s\n' "$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)" > "$RECALL_MODULE_SETTINGS"
fi
if [ ! -f "$DEMO/connection.txt" ]; then
  umask 077
  printf 'SERVER NAME=%s\r\nUSER NAME=demo\r\nPASSWORD=%s\r\nDEFAULT COMPANY=1\r\n' \
    "$DEMO/plant" "$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)" > "$DEMO/connection.txt"
fi
if [ ! -d "$DEMO/plant" ]; then
  pw=$(sed -n 's/^PASSWORD=\(.*\)\r$/\1/p' "$DEMO/connection.txt")
  echo "[run] creating the demo plant database in $DEMO/plant"
  # Passwords go through the environment, never the command line (ps).
  RECALL_DB_PASSWORD=$pw "$BIN/recall-db" init "$DEMO/plant" --user demo
  # Slaughter days up to today: the window's default dates show a report.
  "$BIN/recall-db" demo "$DEMO/plant" --days 31 --heads-per-day 300 --seed 1 --end-date "$(date +%F)"
fi

echo "[run] checking the module's connection (recall-host --check)"
"$BIN/recall-host" --settings "$DEMO/connection.txt" --check

# The plant reads the report in the Brazilian regional settings unless the
# user has chosen others.
case "${LC_ALL:-${LC_NUMERIC:-${LANG:-C}}}" in C | C.* | POSIX) report_lang=pt_BR.UTF-8 ;; *) report_lang=${LANG:-pt_BR.UTF-8} ;; esac

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "[run] opening the recall report window (recall-host --open modal); close it with Sair (Alt+S)"
  LANG=$report_lang LC_ALL= LC_NUMERIC= "$BIN/recall-host" --settings "$DEMO/connection.txt" --open modal
  exit $?
fi
echo "[run] no display (DISPLAY and WAYLAND_DISPLAY are not set): the window cannot open here," \
  "so the report is written as PDF and CSV instead"

# The last seven slaughter days of the demo plant.
last=$(sqlite3 -readonly "$DEMO/plant/tulmo_pec.db" "SELECT max(substr(data_abate, 1, 10)) FROM registro_abate")
first=$(date -d "$last - 6 days" +%d/%m/%Y)
lastbr=$(date -d "$last" +%d/%m/%Y)
mkdir -p out
echo "[run] writing the recall report from $first to $lastbr"
LANG=$report_lang LC_ALL= LC_NUMERIC= "$BIN/recall-report" --settings "$DEMO/connection.txt" --data-inicial "$first" --data-final "$lastbr" \
  --data-base "$lastbr" --pdf out/recall.pdf --csv out/recall.csv
echo "[run] report written: $PWD/out/recall.pdf (CSV: $PWD/out/recall.csv)"

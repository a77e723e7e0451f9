#!/usr/bin/env bash
# Retakes the README's pictures (docs/) of the recall window on the demo
# plant that ./run.sh creates, under a virtual display, in the Brazilian
# regional settings.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f demo/connection.txt ] || { echo "run ./run.sh first: it creates the demo plant" >&2; exit 1; }
scripts/build.sh --target recall-screens
RECALL_MODULE_SETTINGS="$PWD/demo/module.ini" LANG=pt_BR.UTF-8 LC_ALL= \
  scripts/with-xvfb.sh build/bin/recall-screens --settings demo/connection.txt --out docs --lote 9
echo "[screenshots] docs/recall-window.png, docs/recall-lot-lookup.png, docs/recall-preview.png, docs/trace-window.png"

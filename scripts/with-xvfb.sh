#!/usr/bin/env bash
# Runs a command on a virtual X display of its own and stops the display
# afterwards; the command's exit status is this script's.
#   with-xvfb.sh [-s "SERVER ARGS"] COMMAND [ARG...]
# The server picks a free display number itself (-displayfd) and writes it
# only once it accepts connections, so no other X server starting at the
# same moment can take the number between choosing and using it, and the
# command never starts before its display answers.
set -euo pipefail
server_args=(-screen 0 1280x800x24)
if [ "${1:-}" = -s ]; then
  read -r -a server_args <<<"$2"
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: with-xvfb.sh [-s \"SERVER ARGS\"] COMMAND [ARG...]" >&2; exit 2; }

work=$(mktemp -d /tmp/recall-xvfb.XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp "${server_args[@]}" 3>"$work/display" 2>"$work/server.log" &
xvfb_pid=$!
display=
# The server closes its end after writing the number; an empty read means
# it ended before it could serve.
if ! read -r -t 30 display <"$work/display" || [ -z "$display" ]; then
  echo "with-xvfb.sh: the virtual display did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
DISPLAY=:$display "$@"

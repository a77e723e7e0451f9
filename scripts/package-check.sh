#!/usr/bin/env bash
# Builds the Debian packages of a build folder (cpack), checks them with
# lintian (no errors allowed; warnings are listed), installs them on this
# machine with apt-get, runs the installed recall-host --check and
# recall-report on a throwaway embedded plant, and purges them again,
# checking that none of their files is left. Needs root (apt-get, dpkg).
#   scripts/package-check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
PACKAGES=(librecall1 recall-tools librecall-dev)
[ "$(id -u)" -eq 0 ] || { echo "[package] needs root (apt-get install, dpkg)" >&2; exit 1; }

# One check at a time on this machine: they install the same packages.
exec 9>/var/lock/recall-package-check.lock
flock 9

installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in "${PACKAGES[@]}"; do
  if installed "$p"; then
    echo "[package] $p is already installed here; the check would remove it, so it is skipped" >&2
    exit 0
  fi
done

work=$(mktemp -d /tmp/recall-package.XXXXXX)
chmod 755 "$work" # the packages are read by apt's unprivileged user
pulled=()
cleanup() {
  local p leftover=()
  for p in "${PACKAGES[@]}" "${pulled[@]}"; do installed "$p" && leftover+=("$p"); done
  if [ ${#leftover[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 "${leftover[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "[package] building the Debian packages"
(cd "$build" && cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
debs=()
for p in "${PACKAGES[@]}"; do
  f=$(ls "$work"/debs/"${p}"_*.deb)
  debs+=("$f")
done

echo "[package] lintian (errors fail the check; warnings are listed)"
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" || { echo "[package] FAILED: lintian errors" >&2; exit 1; }

before=$(dpkg-query -W -f='${Package}\n' | sort)
echo "[package] installing ${PACKAGES[*]}"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; exit 1; }
# Dependencies apt had to bring in go again with the packages.
mapfile -t pulled < <(comm -13 <(echo "$before") <(dpkg-query -W -f='${Package}\n' | sort) \
  | grep -vxF -f <(printf '%s\n' "${PACKAGES[@]}") || true)
[ ${#pulled[@]} -eq 0 ] || echo "[package] apt also installed: ${pulled[*]}"
for p in "${PACKAGES[@]}"; do dpkg -L "$p"; done | sort -u >"$work/files"

echo "[package] trying the installed programs on a throwaway plant"
export HOME="$work/home" RECALL_MODULE_SETTINGS="$work/module.ini" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
mkdir -p "$HOME"
: >"$RECALL_MODULE_SETTINGS" # a file named there must exist; empty, it sets nothing
RECALL_ROLE_PASSWORD=papel-pkg
export RECALL_ROLE_PASSWORD
RECALL_DB_PASSWORD=senha-pkg /usr/bin/recall-db init "$work/plant" --user pkg >/dev/null
/usr/bin/recall-db demo "$work/plant" --days 2 --heads-per-day 40 --seed 1 --end-date 2026-11-30 >/dev/null
printf 'SERVER NAME=%s\r\nUSER NAME=pkg\r\nPASSWORD=senha-pkg\r\nDEFAULT COMPANY=1\r\n' "$work/plant" >"$work/connection.txt"
out=$(/usr/bin/recall-host --settings "$work/connection.txt" --check)
grep -qx 'empresa=1' <<<"$out" || { echo "[package] FAILED: recall-host --check said: $out" >&2; exit 1; }
/usr/bin/recall-report --settings "$work/connection.txt" --data-inicial 29/11/2026 --data-final 30/11/2026 \
  --data-base 30/11/2026 --pdf "$work/recall.pdf" --csv "$work/recall.csv"
[ "$(head -c 5 "$work/recall.pdf")" = "%PDF-" ] || { echo "[package] FAILED: no PDF" >&2; exit 1; }
[ "$(wc -l <"$work/recall.csv")" -gt 1 ] || { echo "[package] FAILED: no rows in the CSV" >&2; exit 1; }
man -w recall-report >/dev/null
man -w recall-trace >/dev/null

echo "[package] purging them"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 "${PACKAGES[@]}" "${pulled[@]}" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
left=()
while IFS= read -r f; do
  # Folders the system shares (/usr, /usr/bin, ...) stay; none of ours.
  if [ -d "$f" ] && [ ! -L "$f" ]; then
    case "$f" in */recall | */recall/* | */Recall | */librecall* | */recall-tools) left+=("$f") ;; esac
  elif [ -e "$f" ] || [ -L "$f" ]; then
    left+=("$f")
  fi
done <"$work/files"
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qv "not-installed" && left+=("package $p")
done
[ ${#left[@]} -eq 0 ] || { printf '[package] FAILED: left behind: %s\n' "${left[@]}" >&2; exit 1; }
echo "[package] packages built, checked, installed, tried and purged"

#!/usr/bin/env bash
# Installs the Debian packages the module needs to build, run and be tested.
# Only missing packages are installed; sudo is used when not root.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql
  libsqlite3-dev libsodium-dev libpq-dev libxlsxwriter-dev libqpdf-dev sqlite3 xdotool
  postgresql-15 postgresql-client-15
  fonts-liberation poppler-utils python3 python3-reportlab python3-openpyxl
  xvfb
  # What the Debian packages depend on at run time, and their checker.
  qt6-qpa-plugins qt6-translations-l10n lintian
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "[deps] all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "[deps] installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

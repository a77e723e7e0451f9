#!/usr/bin/env bash
# Installs the build into a temporary prefix (cmake --install), builds a C
# host against that kit alone, once through pkg-config and once through
# find_package(Recall), and runs each on a throwaway embedded plant made by
# the installed recall-db: DBSyncXE, GetEmpresaCorrente and LibExit must
# succeed with the module loaded from the prefix. The installed recall-host
# --check must find the module there too.
#   kit-check.sh BUILD_DIR SOURCE_DIR_OF_THE_KIT_HOST
set -euo pipefail
build=$1 kit=$2
work=$(mktemp -d /tmp/recall-kit.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }
for f in include/recall/recall.h bin/recall-host bin/recall-report bin/recall-db; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

# A plant for the hosts; the machine's own module settings stay out of it.
export HOME=$work/home RECALL_MODULE_SETTINGS=$work/module.ini RECALL_ROLE_PASSWORD=papel-kit
mkdir -p "$HOME"
: >"$RECALL_MODULE_SETTINGS" # a file named there must exist; empty, it sets nothing
RECALL_DB_PASSWORD=senha-kit "$prefix/bin/recall-db" init "$work/plant" --user kit >/dev/null
printf 'SERVER NAME=%s\r\nUSER NAME=kit\r\nPASSWORD=senha-kit\r\nDEFAULT COMPANY=7\r\n' "$work/plant" >"$work/connection.txt"

check() { # PROGRAM ROUTE
  local out
  out=$("$1" "$work/connection.txt") || { echo "$2: the host failed" >&2; exit 1; }
  grep -qx 'empresa=7' <<<"$out" || { echo "$2: unexpected output: $out" >&2; exit 1; }
  local module
  module=$(sed -n 's/^modulo=//p' <<<"$out")
  [[ "$(realpath "$module")" == "$(realpath "$prefix")"/* ]] \
    || { echo "$2: module loaded from $module, not from the prefix" >&2; exit 1; }
  echo "$2: $out" | tr '\n' ' '; echo
}

# The installed recall-host finds the installed module beside it.
out=$("$prefix/bin/recall-host" --settings "$work/connection.txt" --check) \
  || { echo "installed recall-host failed" >&2; exit 1; }
grep -qx 'empresa=7' <<<"$out" || { echo "installed recall-host said: $out" >&2; exit 1; }

# pkg-config: flags and the library folder from recall.pc.
export PKG_CONFIG_PATH=
pcdir=$(dirname "$(find "$prefix" -name recall.pc)")
libdir=$(PKG_CONFIG_LIBDIR=$pcdir pkg-config --variable=libdir recall)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/host-pc" "$kit/kit_host.c" \
  $(PKG_CONFIG_LIBDIR=$pcdir pkg-config --cflags --libs recall) -Wl,-rpath,"$libdir"
check "$work/host-pc" pkg-config

# find_package(Recall) from the prefix only.
cmake -S "$kit" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_C_FLAGS="-std=c99 -Wall -Wextra -pedantic -Werror" >"$work/cmake.log" 2>&1 \
  || { cat "$work/cmake.log" >&2; exit 1; }
cmake --build "$work/host-cmake" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; exit 1; }
check "$work/host-cmake/kit_host" find_package

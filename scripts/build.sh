#!/usr/bin/env bash
# Configures (once) and builds incrementally into ./build, or into the folder
# RECALL_BUILD_DIR names; RECALL_SANITIZE=1 configures that folder with the
# address and undefined-behaviour sanitizers, RECALL_TSAN=1 with the thread
# sanitizer (and builds only the test programs that run threads).
# Warnings are errors in a new folder; RECALL_WERROR=1 or 0 turns that on or
# off, also in a folder configured before; unset, the folder keeps what it
# has.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${RECALL_BUILD_DIR:-build}
# Paths inside the checkout are hashed relative to it, so a fresh clone in
# another folder (CI) reuses what an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
onoff() { [ "${1:-0}" = 1 ] && echo ON || echo OFF; }
if [ ! -f "$dir/build.ninja" ]; then
  echo "[build] configuring $dir"
  # ccache keeps rebuilds of a fresh clone or a second work tree short.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DRECALL_SANITIZE="$(onoff "${RECALL_SANITIZE:-0}")" -DRECALL_TSAN="$(onoff "${RECALL_TSAN:-0}")" \
    -DRECALL_WERROR="$(onoff "${RECALL_WERROR:-1}")" >/dev/null
elif [ -n "${RECALL_WERROR:-}" ] \
     && ! grep -qx "RECALL_WERROR:BOOL=$(onoff "$RECALL_WERROR")" "$dir/CMakeCache.txt"; then
  echo "[build] warnings as errors $(onoff "$RECALL_WERROR") in $dir"
  cmake -S . -B "$dir" -DRECALL_WERROR="$(onoff "$RECALL_WERROR")" >/dev/null
fi
echo "[build] building $dir"
if grep -qx "RECALL_TSAN:BOOL=ON" "$dir/CMakeCache.txt"; then
  cmake --build "$dir" -j"$(nproc)" --target recall_tsan_tests "$@"
else
  cmake --build "$dir" -j"$(nproc)" "$@"
fi

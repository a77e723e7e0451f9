#!/usr/bin/env bash
# Configures (once) and builds incrementally into ./build, or into the folder
# RECALL_BUILD_DIR names; RECALL_SANITIZE=1 configures that folder with the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${RECALL_BUILD_DIR:-build}
# Paths inside the checkout are hashed relative to it, so a fresh clone in
# another folder (CI) reuses what an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$dir/build.ninja" ]; then
  echo "[build] configuring $dir"
  sanitize=OFF
  [ "${RECALL_SANITIZE:-0}" = 1 ] && sanitize=ON
  # ccache keeps rebuilds of a fresh clone or a second work tree short.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DRECALL_SANITIZE=$sanitize >/dev/null
fi
echo "[build] building $dir"
cmake --build "$dir" -j"$(nproc)" "$@"

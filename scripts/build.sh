#!/usr/bin/env bash
# Configures (once) and builds incrementally into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  echo "[build] configuring"
  # ccache keeps rebuilds of a fresh clone or a second work tree short.
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi
echo "[build] building"
cmake --build build -j"$(nproc)" "$@"

#!/usr/bin/env bash
# Builds the Windows program (MinGW-w64), the native core with its tests and
# tools, and the fuzz targets (clang). Folders: build/win, build/native, build/fuzz.
# DF_WERROR=1 (scripts/test.sh, the CI path) makes the warnings of every
# build errors.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
werror=OFF
[ "${DF_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DDF_WERROR="$werror" >/dev/null
cmake --build build/win -j "$jobs"
if [ "${DF_BUILD_WIN_ONLY:-0}" = 1 ]; then exit 0; fi
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDF_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDF_WERROR="$werror" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" >/dev/null
cmake --build build/fuzz -j "$jobs"
cmake -S . -B build/native -G Ninja -DDF_WIN_BUILD_DIR="$root/build/win" -DDF_FUZZ_BUILD_DIR="$root/build/fuzz" \
  -DDF_WERROR="$werror" >/dev/null
cmake --build build/native -j "$jobs"

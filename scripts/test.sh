#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: native
# unit and integration tests, peer-oracle tests, short fuzz runs and the
# end-to-end tests of the Windows program under Wine and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Warnings are errors here (in the native build).
DF_WERROR=1 bash scripts/build.sh
bash scripts/wine-prefix.sh
cd build/native
ctest --output-on-failure -j "$(nproc)"

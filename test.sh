#!/usr/bin/env bash
# Builds everything and runs every test through CTest in the offscreen platform.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
tillora_install_packages
tillora_build
cd "$TILLORA_BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"

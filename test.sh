#!/usr/bin/env bash
# Builds everything and runs every test through CTest in the offscreen platform.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
tillora_install_packages
tillora_build
cd "$TILLORA_BUILD"
# A window test that failed once on a loaded machine gets one more run; a real fault fails twice.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --repeat until-pass:2 -j"$(nproc)" "$@"

#!/usr/bin/env bash
# Builds Sonoflex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}"
cmake -S . -B build/release -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF >/dev/null
cmake --build build/release --target sonoflex sonoflex-cli
exec build/release/app/sonoflex

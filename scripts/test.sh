#!/usr/bin/env bash
# Configures and builds ./build (Release, Ninja) and runs every test. The
# tests labelled gui (windows, the whole application) run one at a time on a
# virtual display of their own (xvfb-run), so they need no screen.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)" -LE gui
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir build --output-on-failure --no-tests=error -L gui

#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
#
# VORNIDE_BUILD_DIR: the build folder (default build), shared with tools/test.sh.
# VORNIDE_JOBS:      parallel build jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORNIDE_BUILD_DIR:-$root/build}"

"$root/tools/setup.sh"
# Every option given, as tools/test.sh gives its own in the same folder.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNIDE_BUILD_TESTS=OFF -DVORNIDE_BUILD_BENCH=OFF \
    -DVORNIDE_BUILD_TOOLS=OFF -DVORNIDE_BUILD_FUZZ=OFF -DVORNIDE_SANITIZE=
cmake --build "$build" --target vornide_Standalone -j "${VORNIDE_JOBS:-$(nproc)}"
exec "$build/vornide_artefacts/Release/Standalone/VORNIDE" "$@"

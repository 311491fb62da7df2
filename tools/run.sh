#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORNIDE_BUILD_DIR:-$root/build}"

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNIDE_BUILD_TESTS=OFF -DVORNIDE_BUILD_BENCH=OFF
cmake --build "$build" --target vornide_Standalone -j "$(nproc)"
exec "$build/vornide_artefacts/Release/Standalone/VORNIDE" "$@"

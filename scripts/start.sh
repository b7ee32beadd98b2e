#!/usr/bin/env bash
# Installs what Lumivarka needs to build and run, builds the program and starts it.
# Arguments are passed to the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" run

build="$root/build/release"
echo "Configuring the build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMIVARKA_BUILD_TESTS=OFF -DLUMIVARKA_BUILD_BENCH=OFF > /dev/null
echo "Building Lumivarka ($jobs jobs)"
cmake --build "$build" --target lumivarka lumivarka-thumbnailer lumivarka-preview -j "$jobs"
"$root/scripts/install-desktop.sh" "$build/bin/lumivarka" || true
exec "$build/bin/lumivarka" "$@"

#!/usr/bin/env bash
# Exports the browser fixture pages and opens them in headless Chromium.
# Usage: run-browser-test.sh <page exporter> <fixtures folder> <output folder> <node_modules folder>
# Exits 77 (a skip for CTest) when Chromium, Node.js or the test's npm packages
# are missing; scripts/install-deps.sh installs all three.
set -euo pipefail
exporter=$1
fixtures=$2
out=$3
modules=$4
chromium=${LUMIVARKA_CHROMIUM:-/usr/bin/chromium}

if ! command -v node > /dev/null; then
  echo "SKIPPED: Node.js is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "SKIPPED: playwright-core needs Node.js 20 or later, this is $(node --version)"
  exit 77
fi
if [ ! -x "$chromium" ]; then
  echo "SKIPPED: Chromium is not installed at $chromium (scripts/install-deps.sh installs it)"
  exit 77
fi
if [ ! -f "$modules/playwright-core/package.json" ]; then
  echo "SKIPPED: the browser test's npm package is not in $modules (scripts/install-deps.sh runs npm ci)"
  exit 77
fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
rm -rf "$out"
mkdir -p "$out/pages" "$out/screenshots"
"$exporter" "$fixtures" "$out/pages"
exec node "$(dirname "${BASH_SOURCE[0]}")/browser-test.mjs" "$out" "$modules" "$chromium"

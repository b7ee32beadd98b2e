#!/usr/bin/env bash
# scripts/check-layers.py over small trees of its own: includes that run down
# the top-level add_subdirectory() order pass, in a folder's own subfolder added
# as a folder of its own (lib/x as "x/…") too; one that runs up fails, naming
# the file, the line and the include; tests/ and commented-out folders do not
# count.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$root/scripts/check-layers.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

tree="$work/tree"
mkdir -p "$tree/lib/base" "$tree/low/part" "$tree/low/tests" "$tree/high"
cat > "$tree/CMakeLists.txt" << 'CMAKE'
add_subdirectory(lib/base)
add_subdirectory(low/part)
# add_subdirectory(high)
add_subdirectory(low)
add_subdirectory( high )
CMAKE
echo '#pragma once' > "$tree/lib/base/Base.h"
printf '#pragma once\n#include "base/Base.h"\n' > "$tree/low/part/Part.h"
printf '#include "low/part/Part.h"\n#include <vector>\n#include "Unknown.h"\n' > "$tree/low/Low.cpp"
printf '#pragma once\n#include "low/part/Part.h"\n' > "$tree/low/Low.h"
printf '#include "high/High.h"\n' > "$tree/low/tests/LowTest.cpp"
printf '#pragma once\n#include "low/Low.h"\n#include "base/Base.h"\n' > "$tree/high/High.h"

python3 "$check" "$tree" > "$work/out" || fail "a tree whose includes run down was refused: $(cat "$work/out")"

# The subfolder added before its parent may not include the parent.
printf '#pragma once\n#include "base/Base.h"\n#include "low/Low.h"\n' > "$tree/low/part/Part.h"
if python3 "$check" "$tree" > "$work/out" 2> /dev/null; then
  fail "low/part including low/ passed"
fi
grep -qF 'low/part/Part.h:3: #include "low/Low.h"' "$work/out" || fail "unexpected report: $(cat "$work/out")"
printf '#pragma once\n#include "base/Base.h"\n' > "$tree/low/part/Part.h"

# A file including a folder added after its own is named with the line.
printf '#include "low/part/Part.h"\n\n#include "high/High.h"\n' > "$tree/low/Low.cpp"
if python3 "$check" "$tree" > "$work/out" 2> /dev/null; then
  fail "low/ including high/ passed"
fi
grep -qF 'low/Low.cpp:3: #include "high/High.h"' "$work/out" || fail "unexpected report: $(cat "$work/out")"
[ "$(wc -l < "$work/out")" -eq 1 ] || fail "more than the one include reported: $(cat "$work/out")"

# lib/base including a folder above it, written from lib/.
printf '#include "low/Low.h"\n' > "$tree/low/Low.cpp"
printf '#pragma once\n#include "low/Low.h"\n' > "$tree/lib/base/Base.h"
if python3 "$check" "$tree" > "$work/out" 2> /dev/null; then
  fail "lib/base including low/ passed"
fi
grep -qF 'lib/base/Base.h:2: #include "low/Low.h"' "$work/out" || fail "unexpected report: $(cat "$work/out")"

echo "check-layers: all cases passed"

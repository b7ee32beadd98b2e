#!/usr/bin/env bash
# Installs what Lumivarka and its tests need, builds them with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite.
# Arguments are passed to ctest (for example -R Json to run some tests).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" test

# Formatting first: it takes seconds and needs no build.
"$root/scripts/check-format.sh"

build="$root/build/test"
# Line tables are all a sanitizer report needs to name files and lines; full
# debug information would make the build several times larger on disk. Shared
# libraries keep the many test executables from each holding a copy of them.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVARKA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DLUMIVARKA_SHARED_LIBS=ON > /dev/null
echo "Building Lumivarka and its tests ($jobs jobs)"
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# A few seconds of each fuzz target, when clang 19 is there to build them; first,
# so that the test summary is the last thing printed.
"$root/scripts/fuzz-smoke.sh"

status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  # With many tests running at once, a failure's output scrolls far above the
  # summary; print the end of each failed test's output again, last.
  log="$build/Testing/Temporary/LastTest.log"
  if [ -f "$build/Testing/Temporary/LastTestsFailed.log" ] && [ -f "$log" ]; then
    cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log" | while read -r name; do
      echo
      echo "=== The end of what $name printed ==="
      awk -v name="$name" '
        match($0, /^[0-9]+\/[0-9]+ Testing: /) && substr($0, RLENGTH + 1) == name { inside = 1; next }
        inside && /^<end of output>$/ { exit }
        inside { lines[n++] = $0 }
        END { for (i = (n > 60 ? n - 60 : 0); i < n; i++) print lines[i] }
      ' "$log"
    done
  fi
  exit "$status"
fi

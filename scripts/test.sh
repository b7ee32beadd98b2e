#!/usr/bin/env bash
# Installs what Lumivarka and its tests need, builds them with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite.
# Arguments are passed to ctest (for example -R Json to run some tests).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" test

# Formatting first: it takes seconds and needs no build.
"$root/scripts/check-format.sh"
# Then clang-tidy on the C++ files this branch changed (a fresh clone of one
# commit has none): about half a minute of a core per file after a configure of
# its own, and no build.
jobs="$jobs" "$root/scripts/tidy-changed.sh"

build="$root/build/test"
# Line tables are all a sanitizer report needs to name files and lines; full
# debug information would make the build several times larger on disk. Shared
# libraries keep the many test executables from each holding a copy of them.
# Compiling sixteen files of a target as one spends the time of parsing Qt's and
# GoogleTest's headers, and of compiling the inline functions and templates
# they share, once per sixteen files, which on a machine with few cores is most
# of the build. lld links the many executables in a third of the time of the
# default linker (scripts/install-deps.sh installs it; without it the default
# linker links).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVARKA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DLUMIVARKA_SHARED_LIBS=ON -DLUMIVARKA_UNITY_BUILD=ON \
  -DLUMIVARKA_LINKER=lld > /dev/null
echo "Building Lumivarka and its tests ($jobs jobs)"
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# A few seconds of each fuzz target, built by clang 19 with the jobs the memory
# allows (under CI=true a missing clang fails the run); first, so that the test
# summary is the last thing printed.
jobs="$jobs" "$root/scripts/fuzz-smoke.sh"

status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@" || status=$?
log="$build/Testing/Temporary/LastTest.log"
failed_list="$build/Testing/Temporary/LastTestsFailed.log"

# What one test printed in the last ctest run, from its log.
test_output() {
  awk -v name="$1" '
    match($0, /^[0-9]+\/[0-9]+ Testing: /) && substr($0, RLENGTH + 1) == name { inside = 1; next }
    inside && /^<end of output>$/ { exit }
    inside { print }
  ' "$log"
}

# LeakSanitizer stops the process to scan it through a tracer thread, and under
# heavy load that tracer itself sometimes crashes after every test has passed
# ("Tracer caught signal 11"). That is a fault of the tool, not of a test: run
# such tests once more, and only when nothing else failed in them.
if [ "$status" -ne 0 ] && [ -f "$failed_list" ] && [ -f "$log" ]; then
  retry=()
  only_tracer=1
  while read -r name; do
    output=$(test_output "$name")
    if grep -q "Tracer caught signal" <<<"$output" && ! grep -q '^\[  FAILED  \]' <<<"$output"; then
      retry+=("$name")
    else
      only_tracer=0
    fi
  done < <(cut -d: -f2- "$failed_list")
  if [ "$only_tracer" -eq 1 ] && [ "${#retry[@]}" -gt 0 ]; then
    echo
    echo "LeakSanitizer's tracer crashed at the end of: ${retry[*]}; running them once more"
    pattern=$(printf '%s\n' "${retry[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
    status=0
    ctest --test-dir "$build" --output-on-failure --no-tests=error -R "^($pattern)\$" || status=$?
  fi
fi

if [ "$status" -ne 0 ]; then
  # With many tests running at once, a failure's output scrolls far above the
  # summary; print the end of each failed test's output again, last.
  if [ -f "$failed_list" ] && [ -f "$log" ]; then
    cut -d: -f2- "$failed_list" | while read -r name; do
      echo
      echo "=== The end of what $name printed ==="
      test_output "$name" | tail -n 60
    done
  fi
  exit "$status"
fi

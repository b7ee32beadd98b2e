#!/usr/bin/env bash
# A short run of every fuzz target over its seeds, when clang 19 with libFuzzer is
# installed (see fuzz/CMakeLists.txt); without it, says so and succeeds, except under
# CI=true, where a missing tool fails the run instead of passing without checking
# (scripts/install-deps.sh test installs it). Each target runs for LUMIVARKA_FUZZ_SECONDS
# (5) seconds from a fixed seed, so that runs repeat; new inputs go to a scratch folder,
# never into fuzz/corpus. Prints the executions and coverage libFuzzer reports for each.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

clang=$(command -v clang++-19 || true)
if [ -z "$clang" ] || [ ! -e "$("$clang" -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  if [ "${CI:-}" = true ]; then
    echo "Fuzz targets not run: clang++-19 with libFuzzer (clang-19, libclang-rt-19-dev) is not installed;" \
      "CI needs it (scripts/install-deps.sh test installs it)."
    exit 1
  fi
  echo "Fuzz targets not run: clang++-19 with libFuzzer (clang-19, libclang-rt-19-dev) is not installed."
  exit 0
fi

targets=(crdt_load package_read settings_read markdown_read markdown_staged_read yaml_read bibtex_read markdown_html
  markdown_word math_layout compute_reply lookup_answer package_preview)

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build="$root/build/fuzz"
# The libraries are compiled in batches, as the test build does: half the compile time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" -DLUMIVARKA_BUILD_FUZZ=ON \
  -DLUMIVARKA_BUILD_TESTS=OFF -DLUMIVARKA_BUILD_BENCH=OFF -DLUMIVARKA_UNITY_BUILD=ON -DLUMIVARKA_LINKER=lld > /dev/null
cmake --build "$build" -j "${jobs:-$(nproc)}" --target "${targets[@]/%/_fuzz}"

seconds=${LUMIVARKA_FUZZ_SECONDS:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  corpora=("$root/fuzz/corpus/$target")
  # The staged read reads what the whole read does, in steps: it starts from the same seeds.
  if [ "$target" = markdown_staged_read ]; then corpora+=("$root/fuzz/corpus/markdown_read"); fi
  # A target that links Qt's text layout has its own list of what the libraries keep.
  suppressions="$root/fuzz/$target.lsan.supp"
  if [ -e "$suppressions" ]; then export LSAN_OPTIONS="suppressions=$suppressions"; else unset LSAN_OPTIONS; fi
  if ! QT_QPA_PLATFORM=offscreen "$build/fuzz/${target}_fuzz" "$scratch/$target" "${corpora[@]}" \
      -seed=1 -max_total_time="$seconds" -timeout=60 -print_final_stats=1 -artifact_prefix="$scratch/" > "$scratch/$target.log" 2>&1; then
    cat "$scratch/$target.log"
    echo "Fuzz target $target failed; the input that did it is in the output above."
    exit 1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$scratch/$target.log" | tail -1)
  echo "Fuzz target $target: $executions executions in ${seconds}s, $coverage"
done

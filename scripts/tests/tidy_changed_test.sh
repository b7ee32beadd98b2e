#!/usr/bin/env bash
# scripts/tidy-changed.sh in a small repository of its own: which files it
# takes (none in a single commit, the last commit's against its parent, a
# branch's against its merge-base with its upstream, the last commit's again
# when the checkout is level with its upstream) and that one finding of an
# enabled check fails it. Skipped (77) without clang-tidy 19.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ ! -x /usr/bin/clang-tidy-19 ] && [ ! -x /usr/lib/llvm-19/bin/clang-tidy ]; then
  echo "clang-tidy 19 is not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
mkdir -p "$repo/scripts"
cp "$root/.clang-tidy" "$repo/"
cp "$root/scripts/tidy-changed.sh" "$repo/scripts/"
cd "$repo"
git init -q -b main
git config user.name Test
git config user.email test@localhost
echo /build/ > .gitignore
cat > CMakeLists.txt << 'EOF'
cmake_minimum_required(VERSION 3.25)
project(TidyChanged LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 23)
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
add_library(sample STATIC ${sources})
EOF
cat > Clean.cpp << 'EOF'
#include <string>
#include <utility>

std::string joined(std::string first, const std::string& second)
{
    std::string result = std::move(first);
    result += second;
    return result;
}
EOF
# A moved-from string read again: bugprone-use-after-move.
cat > planted.txt << 'EOF'
#include <string>
#include <utility>

std::size_t movedTwice(std::string text)
{
    std::string taken = std::move(text);
    return taken.size() + text.size();
}
EOF

failures=0
# expect <name> <exit status> <text the output must hold> [arguments…]
expect() {
  local name=$1 want_status=$2 want_text=$3 output status=0
  shift 3
  output=$(scripts/tidy-changed.sh "$@" 2>&1) || status=$?
  if [ "$status" -ne "$want_status" ] || ! grep -qF -- "$want_text" <<< "$output"; then
    echo "FAILED: $name (exit $status, expected $want_status and \"$want_text\"):"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

git add -A && git commit -qm "first"
expect "a single commit has nothing to compare against" 0 "single commit"

cp planted.txt Planted.cpp
git add -A && git commit -qm "a planted fault"
expect "the last commit's fault fails the check" 1 "[bugprone-use-after-move"
expect "files named on the command line are checked" 0 "no findings" Clean.cpp

echo "// unchanged code" >> Clean.cpp
git add -A && git commit -qm "a clean change"
expect "only the last commit counts without an upstream" 0 "no findings"

git checkout -q -b topic
git branch -q --set-upstream-to=main
cp planted.txt Later.cpp
git add -A && git commit -qm "another planted fault"
echo "// more unchanged code" >> Clean.cpp
git add -A && git commit -qm "a clean change on top"
expect "a branch is checked against its merge-base with its upstream" 1 "Later.cpp"

git checkout -q -b level HEAD^
git branch -q mirror
git branch -q --set-upstream-to=mirror
expect "a checkout level with its upstream checks its last commit" 1 "Later.cpp"

git checkout -q topic
git rm -q Later.cpp && git commit -qm "fault removed"
expect "a deleted file is not checked" 0 "no findings"

echo "$failures failed"
[ "$failures" -eq 0 ]

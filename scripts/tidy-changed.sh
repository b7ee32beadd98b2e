#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, on the C++ source files this
# branch changed: those that differ from the merge-base with the branch's
# upstream, when it has one and the checkout is not level with it, or else from
# the last commit's parent (uncommitted and new files count too). Headers are
# checked through the changed sources that include them. Any finding fails the
# check.
#
# A fresh clone with a single commit has nothing to compare against: then there
# is nothing to check, and the check passes saying so.
#
# clang-tidy needs each file's own compile command, which the CI build's unity
# batches do not give, so the tree is configured (only configured) file by file
# into build/tidy. Debian 12's clang-tidy 14 cannot read the standard library's
# std::expected, so the check needs clang-tidy 19. Without it the check says so
# and succeeds, except under CI=true, where it fails.
#
#   scripts/tidy-changed.sh            the changed files
#   scripts/tidy-changed.sh FILE…      these files
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

tidy=""
for candidate in /usr/bin/clang-tidy-19 /usr/lib/llvm-19/bin/clang-tidy; do
  if [ -x "$candidate" ]; then
    tidy=$candidate
    break
  fi
done
if [ -z "$tidy" ]; then
  # CI must check, never pass without checking: scripts/install-deps.sh test installs it.
  if [ "${CI:-}" = true ]; then
    echo "Tidy check failed: clang-tidy 19 (Debian 12's clang-tidy-19 package) is not installed; CI needs it."
    exit 1
  fi
  echo "Tidy check not run: clang-tidy 19 (Debian 12's clang-tidy-19 package) is not installed."
  exit 0
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "Tidy check: not a git checkout, so no changes to check."
    exit 0
  fi
  base=""
  if upstream=$(git rev-parse --abbrev-ref --symbolic-full-name '@{upstream}' 2> /dev/null); then
    base=$(git merge-base HEAD "$upstream")
    against="the merge-base with $upstream"
    # A checkout level with its upstream and unchanged (a fresh clone, as CI
    # has) has nothing of its own: then its last commit counts.
    if [ "$base" = "$(git rev-parse HEAD)" ] && git diff --quiet HEAD -- \
      && [ -z "$(git ls-files --others --exclude-standard -- '*.cpp')" ]; then
      base=""
    fi
  fi
  if [ -z "$base" ]; then
    if ! git rev-parse -q --verify 'HEAD^' > /dev/null; then
      echo "Tidy check: a single commit and no changes of its own, so nothing to check."
      exit 0
    fi
    base=$(git rev-parse 'HEAD^')
    against="the last commit's parent"
  fi
  mapfile -t files < <({
    git diff --name-only --diff-filter=d "$base" -- '*.cpp' ':(exclude)build/**'
    git ls-files --others --exclude-standard -- '*.cpp' ':(exclude)build/**'
  } | sort -u)
  if [ ${#files[@]} -eq 0 ]; then
    echo "Tidy check: no C++ source files changed against $against."
    exit 0
  fi
fi

build="$root/build/tidy"
# Tests and benchmarks are configured too, so that their files have commands;
# nothing is built.
if ! configure_log=$(cmake -S "$root" -B "$build" -G Ninja --no-warn-unused-cli \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DLUMIVARKA_UNITY_BUILD=OFF 2>&1); then
  echo "$configure_log"
  echo "Tidy check failed: the file-by-file configuration into $build failed (its output is above)."
  exit 1
fi

# The files that have a compile command, and for those that include a moc file
# of their own (a QObject declared in a .cpp), the Qt meta-object code generated
# for their target alone: building the target's autogen step would build every
# library it links first.
mapfile -t checked < <(python3 - "$build" "${files[@]}" <<'PYTHON'
import json, os, re, subprocess, sys

build, requested = sys.argv[1], sys.argv[2:]
commands = {os.path.realpath(entry["file"]): entry for entry in json.load(open(os.path.join(build, "compile_commands.json")))}
generated = set()
for name in requested:
    path = os.path.realpath(name)
    entry = commands.get(path)
    if entry is None:
        print(f"  {name}: no compile command (not a source file of this configuration), skipped", file=sys.stderr)
        continue
    with open(path, encoding="utf-8", errors="replace") as source:
        needs_moc = re.search(r'^\s*#\s*include\s+"(moc_[^"]*\.cpp|[^"]*\.moc)"', source.read(), re.M)
    target = re.search(r"-o (\S*)CMakeFiles/([^/ ]+)\.dir/", entry["command"])
    if needs_moc and target and target.group(2) not in generated:
        info = os.path.join(build, target.group(1), "CMakeFiles", target.group(2) + "_autogen.dir", "AutogenInfo.json")
        subprocess.run(["cmake", "-E", "cmake_autogen", info, "Debug"], check=True, stdout=subprocess.DEVNULL)
        generated.add(target.group(2))
    print(path)
PYTHON
)
if [ ${#checked[@]} -eq 0 ]; then
  echo "Tidy check: none of the ${#files[@]} changed C++ source files has a compile command here."
  exit 0
fi

echo "Tidy check: $tidy on ${#checked[@]} C++ source files${against:+ changed against $against}"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# One report and exit status per file. Project headers count (those under build/
# are generated); --quiet leaves only the findings and the compiler's errors.
for i in "${!checked[@]}"; do
  printf '%s\0%s\0' "$i" "${checked[$i]}"
done | xargs -0 -n 2 -P "${jobs:-2}" sh -c '
  "$0" -p "$1" --quiet --header-filter="^$2/" --exclude-header-filter="^$1/" "$5" > "$3/$4.out" 2>&1
  echo $? > "$3/$4.status"' "$tidy" "$build" "$root" "$reports" || true

findings=0
failed=()
uncompiled=()
for i in "${!checked[@]}"; do
  out="$reports/$i.out"
  file=${checked[$i]#"$root/"}
  count=$(grep -E ': (warning|error): .*\[[a-z]' "$out" 2> /dev/null | grep -vc '\[clang-diagnostic-error' || true)
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Error while processing ' "$out" 2> /dev/null || true
  findings=$((findings + count))
  if grep -q '\[clang-diagnostic-error' "$out" 2> /dev/null; then
    # GCC builds the tree; what clang alone refuses is a portability matter,
    # not a finding, but such a file is checked only as far as clang read it.
    uncompiled+=("$file")
  elif [ "$(cat "$reports/$i.status" 2> /dev/null)" != 0 ] && [ "$count" -eq 0 ]; then
    failed+=("$file")
  fi
done
if [ ${#uncompiled[@]} -gt 0 ]; then
  echo "Tidy check: clang cannot compile ${uncompiled[*]} (errors above), so those were checked only in part."
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "Tidy check failed: clang-tidy did not finish on ${failed[*]} (its output is above)."
  exit 1
fi
if [ "$findings" -eq 0 ]; then
  echo "Tidy check: no findings."
  exit 0
fi
echo "Tidy check failed: clang-tidy's findings are above ($findings)."
echo "Rerun it with:  scripts/tidy-changed.sh ${checked[*]#"$root/"}"
exit 1

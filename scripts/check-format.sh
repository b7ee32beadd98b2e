#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format, with Debian 12's clang-format 14:
# another version formats some constructs differently, so its verdict would not be
# the one developers see. The check covers every tracked .cpp and .h file: a fresh
# clone, the way CI gets the tree, has no changes of its own to compare against, and
# the tree conforms as a whole. With --fix, formats the files that do not conform.
# Without clang-format 14 it says so and succeeds, except under CI=true, where it fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

formatter=""
for candidate in /usr/bin/clang-format-14 /usr/bin/clang-format; do
  if [ -x "$candidate" ] && "$candidate" --version | grep -q 'version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  # CI must check, never pass without checking: scripts/install-deps.sh test installs it.
  if [ "${CI:-}" = true ]; then
    echo "Format check failed: clang-format 14 (Debian 12's clang-format package) is not installed; CI needs it."
    exit 1
  fi
  echo "Format check not run: clang-format 14 (Debian 12's clang-format package) is not installed."
  exit 0
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

# Without -Werror a file that would change is a warning and the run succeeds; a
# failing run (an unreadable .clang-format, say) fails the check with its output.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "${jobs:-$(nproc)}" "$formatter" --dry-run > /dev/null 2> "$report"; then
  cat "$report"
  echo "Format check failed: $formatter did not run over the sources (its output is above)."
  exit 1
fi
unformatted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' "$report" | sort -u)
if [ -z "$unformatted" ]; then
  echo "Format check: ${#files[@]} C++ files follow .clang-format."
  exit 0
fi

if [ "${1:-}" = "--fix" ]; then
  echo "$unformatted" | tr '\n' '\0' | xargs -0 "$formatter" -i
  echo "Formatted:"
  echo "$unformatted" | sed 's/^/  /'
  exit 0
fi

echo "Format check failed: these files do not follow .clang-format:"
echo "$unformatted" | sed 's/^/  /'
echo "Fix them with:  scripts/check-format.sh --fix"
echo "(which runs:    $formatter -i <the files above>)"
exit 1

#!/usr/bin/env bash
# Declares Lumivarka papers (folders named *.lumivarka) to the desktop of the
# current user and names the given program as the one that opens them:
#   scripts/install-desktop.sh /path/to/lumivarka
# Files go under $XDG_DATA_HOME (~/.local/share): mime/packages,
# applications, and thumbnailers (when lumivarka-thumbnailer stands beside
# the program). Nothing here may stop the program from starting, so every
# failure is reported and the script still ends successfully.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-}
if [[ -z "$program" ]]; then
  echo "install-desktop: usage: $0 /path/to/lumivarka" >&2
  exit 0
fi
program=$(realpath -m -- "$program")
data_home=${XDG_DATA_HOME:-}
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"

warn() { echo "install-desktop: $*" >&2; }

# Copies $1 to $2 unless $2 already holds the same bytes; says whether it changed.
install_if_changed() {
  local source=$1 target=$2
  if [[ -f "$target" ]] && cmp -s "$source" "$target"; then
    return 1
  fi
  mkdir -p "$(dirname "$target")" && cp "$source" "$target.tmp.$$" && mv -f "$target.tmp.$$" "$target" \
    || { warn "could not write $target"; rm -f "$target.tmp.$$"; return 1; }
  return 0
}

staging=$(mktemp -d) || { warn "no temporary folder"; exit 0; }
trap 'rm -rf "$staging"' EXIT

# Exec takes a path as a quoted argument: \ " ` and $ are escaped inside
# the quotes, every backslash is then escaped once more as in any desktop
# entry value, and % is doubled. TryExec is a plain value.
exec_quoted() {
  local quoted=${1//\\/\\\\}
  quoted=${quoted//\"/\\\"}
  quoted=${quoted//\`/\\\`}
  quoted=${quoted//\$/\\\$}
  quoted=${quoted//\\/\\\\}
  printf '%s' "${quoted//%/%%}"
}
quoted=$(exec_quoted "$program")
plain=${program//\\/\\\\}
{
  while IFS= read -r line || [[ -n "$line" ]]; do
    case "$line" in
      "Exec=lumivarka "*) printf 'Exec="%s" %s\n' "$quoted" "${line#Exec=lumivarka }" ;;
      "TryExec=lumivarka") printf 'TryExec=%s\n' "$plain" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done < "$root/app/desktop/lumivarka.desktop"
} > "$staging/lumivarka.desktop" || { warn "could not prepare the desktop entry"; exit 0; }

# The thumbnailer entry names the thumbnailer by its full path, escaped as
# the program's is; file managers look for it under thumbnailers/.
thumbnailer="$(dirname "$program")/lumivarka-thumbnailer"
if [[ -x "$thumbnailer" ]]; then
  thumb_quoted=$(exec_quoted "$thumbnailer")
  {
    while IFS= read -r line || [[ -n "$line" ]]; do
      case "$line" in
        "Exec=lumivarka-thumbnailer "*) printf 'Exec="%s" %s\n' "$thumb_quoted" "${line#Exec=lumivarka-thumbnailer }" ;;
        "TryExec=lumivarka-thumbnailer") printf 'TryExec=%s\n' "${thumbnailer//\\/\\\\}" ;;
        *) printf '%s\n' "$line" ;;
      esac
    done < "$root/quicklook/lumivarka.thumbnailer"
  } > "$staging/lumivarka.thumbnailer" && install_if_changed "$staging/lumivarka.thumbnailer" \
    "$data_home/thumbnailers/lumivarka.thumbnailer" || true
fi

if install_if_changed "$root/app/desktop/lumivarka-paper.xml" "$data_home/mime/packages/lumivarka-paper.xml"; then
  if command -v update-mime-database > /dev/null; then
    update-mime-database "$data_home/mime" > /dev/null 2>&1 || warn "update-mime-database failed"
  fi
fi
if install_if_changed "$staging/lumivarka.desktop" "$data_home/applications/lumivarka.desktop"; then
  if command -v update-desktop-database > /dev/null; then
    update-desktop-database "$data_home/applications" > /dev/null 2>&1 || warn "update-desktop-database failed"
  fi
fi
exit 0

#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lumivarka need.
# This list is the only place they are named. Packages already present are skipped,
# so running it again costs a few seconds.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git python3
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # PDF logos drawn into PNG; SVG logos decoded through the image plugin
  qt6-pdf-dev qt6-svg-dev
  # libraries
  libicu-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libyaml-dev libssl-dev zlib1g-dev libzstd-dev
  # spell checking in the editor, with the English dictionary
  libhunspell-dev hunspell-en-us
  # the math typesetter: the OpenType MATH table through HarfBuzz, fonts found
  # through fontconfig, and Latin Modern Math
  libharfbuzz-dev libfontconfig-dev fonts-lmodern
  # tests and benchmarks (cmark-gfm's command line judges the Markdown we write;
  # locales gives a comma-decimal locale to prove number output ignores it)
  libgtest-dev libgmock-dev libbenchmark-dev cmark-gfm locales
  # PyYAML judges the YAML layer's scalar resolution
  python3-yaml
  # python3-bibtexparser judges the references.bib the source exports write
  python3-bibtexparser
  # the Word export's tests: unzip and python-docx read the package back,
  # xmllint checks every part is well-formed
  unzip python3-docx libxml2-utils
  # pdftotext reads the text order of the PDF LibreOffice makes of the .docx,
  # when LibreOffice is installed (it is not required)
  poppler-utils
  # qpdf checks the structure of the PDF files the PDF export writes
  qpdf
  # the PDF export joins the supplements appendix to the paper with libqpdf
  libqpdf-dev
  # the faces the PDF styles name, by free families of the same design
  # (Liberation, Charis SIL, TeX Gyre from fonts-texgyre, Lato)
  fonts-sil-charis fonts-lato
  # html5lib judges that the exported HTML pages parse without errors
  python3-html5lib
  # the HTML export's browser test: Chromium renders the pages, driven from
  # Node.js (npm comes with it; its packages are installed below)
  chromium nodejs
  # fonts the offscreen platform needs to lay out text in tests
  fonts-dejavu-core fonts-texgyre fonts-liberation2 fontconfig
  # xdg-open hands Zotero links and attachment files to the desktop's applications
  xdg-utils
  # the Quarto project export's manuscript is checked with pandoc's Markdown reader
  pandoc
  # and its install.R with R's own parser
  r-base-core
  # scripts/check-format.sh checks the C++ sources with Debian 12's clang-format 14
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locale tests run under German, whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The HTML export's browser test drives Chromium through playwright-core and
# serves MathJax from its npm package. Both come from the committed lock file
# into the build folder here, never during a test run; again only when the
# lock file changed.
if ! command -v npm > /dev/null; then
  # Debian's own Node.js comes without npm; other builds carry theirs.
  $sudo apt-get install -y -qq --no-install-recommends npm
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
browser_test="$root/export/html/tests/browser"
browser_modules="$root/build/npm/html-browser"
if ! { cmp -s "$browser_test/package-lock.json" "$browser_modules/package-lock.json" \
    && [ -f "$browser_modules/node_modules/.package-lock.json" ]; }; then
  mkdir -p "$browser_modules"
  cp "$browser_test/package.json" "$browser_test/package-lock.json" "$browser_modules/"
  (cd "$browser_modules" && npm ci --no-audit --no-fund --loglevel=error)
fi

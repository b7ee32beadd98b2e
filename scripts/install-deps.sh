#!/usr/bin/env bash
# Installs the Debian packages Lumivarka needs:
#   scripts/install-deps.sh run    what building and running the program needs
#   scripts/install-deps.sh test   that, and what only the tests and benchmarks use
# (the HTML export's browser test's Chromium and Node.js only where that test can
# run: it needs Node.js 20 or later)
# This list is the only place they are named. Packages already present are skipped,
# so running it again costs a few seconds.
set -euo pipefail

purpose=${1:-}
if [[ "$purpose" != run && "$purpose" != test ]]; then
  echo "usage: $0 run|test" >&2
  exit 2
fi

# Building and running the program.
run_packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # PDF logos drawn into PNG; SVG logos decoded through the image plugin
  qt6-pdf-dev qt6-svg-dev
  # the export sheet's HTML preview, and the page that runs Python and R in
  # WebAssembly (talking to the app over Qt's web channel)
  qt6-webengine-dev qt6-webchannel-dev
  # libraries
  libicu-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libyaml-dev libssl-dev zlib1g-dev libzstd-dev
  # spell checking in the editor, with the English dictionary
  libhunspell-dev hunspell-en-us
  # the math typesetter: the OpenType MATH table through HarfBuzz, fonts found
  # through fontconfig, and Latin Modern Math; STIX Math lends the AMS symbols
  # Latin Modern Math lacks, and Droid Sans Fallback Chinese, Japanese and
  # Korean text in formulas (Cyrillic and Greek come from DejaVu)
  libharfbuzz-dev libfontconfig-dev fonts-lmodern fonts-stix fonts-droid-fallback
  # the PDF export (which also draws the preview every save keeps in the
  # package) joins the supplements appendix to the paper with libqpdf
  libqpdf-dev
  # the faces the PDF styles name, by free families of the same design
  # (Liberation, Charis SIL, TeX Gyre, Lato), and a face for the window's text
  fonts-liberation2 fonts-sil-charis fonts-texgyre fonts-lato fonts-dejavu-core fontconfig
  # xdg-open hands Zotero links and attachment files to the desktop's applications
  xdg-utils
  # gio sets a saved paper's folder picture for GNOME-family file managers
  libglib2.0-bin
  # reference lookup by DOI, PubMed id, arXiv id and ISBN goes over HTTPS
  ca-certificates
  # code cells run natively in Python and R, with the packages users' cells
  # import most; the R worker speaks JSON through jsonlite (the tests' helper
  # scripts use this python3, and Rscript checks the install.R of Quarto exports)
  python3 python3-numpy python3-pandas python3-matplotlib r-base-core r-cran-jsonlite
)

# Only the tests and benchmarks.
test_packages=(
  # GoogleTest and Google Benchmark
  libgtest-dev libgmock-dev libbenchmark-dev
  # python3-packaging judges the requirement and requires-python readings
  python3-packaging
  # cmark-gfm's command line judges the Markdown we write
  cmark-gfm
  # a private session bus, and GIO's metadata store, for the tests of file
  # manager selection, previews, the desktop's motion setting and folder pictures
  dbus gvfs
  # a comma-decimal locale proves number output ignores it
  locales
  # PyYAML judges the YAML layer's scalar resolution
  python3-yaml
  # python3-bibtexparser judges the references.bib the source exports write
  python3-bibtexparser
  # the Word export's tests: unzip and python-docx read the package back,
  # xmllint checks every part is well-formed
  unzip python3-docx libxml2-utils
  # pdftotext and pdftoppm read back the PDF files the exports write (and the
  # PDF LibreOffice makes of the .docx, when LibreOffice is installed; it is
  # not required)
  poppler-utils
  # qpdf checks the structure of the PDF files the PDF export writes
  qpdf
  # html5lib judges that the exported HTML pages parse without errors
  python3-html5lib
  # the Quarto project export's manuscript is checked with pandoc's Markdown reader
  pandoc
  # scripts/check-format.sh checks the C++ sources with Debian 12's clang-format 14
  clang-format
  # scripts/tidy-changed.sh checks changed C++ sources with clang-tidy 19 (the
  # clang-tidy 14 of Debian 12's clang-tidy package cannot read std::expected)
  clang-tidy-19
  # scripts/fuzz-smoke.sh builds the fuzz targets with clang 19 and its libFuzzer
  clang-19 libclang-rt-19-dev
  # scripts/test.sh and scripts/fuzz-smoke.sh link with lld, in a third of the
  # time of the default linker
  lld
)

# The HTML export's browser test: Chromium renders the pages, driven from
# Node.js (npm comes with it; its packages are installed below).
browser_test_packages=(chromium nodejs)

packages=("${run_packages[@]}")
if [[ "$purpose" == test ]]; then
  packages+=("${test_packages[@]}")
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

apt_install() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o Dpkg::Progress-Fancy=1 "$@"
}

need_npm() {
  if ! command -v npm > /dev/null; then
    # Debian's own Node.js comes without npm; other builds carry theirs.
    apt_install npm
  fi
}

updated=0
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing ${#missing[@]} packages and what they need: ${missing[*]}"
    if [ "$updated" -eq 0 ]; then
      $sudo apt-get update -qq
      updated=1
    fi
    apt_install "${missing[@]}"
  fi
}

install_missing "${packages[@]}"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Pyodide and webR, which run Python and R inside the app's compute page, are
# the npm packages pinned by the committed lock file. They go into the build
# folder here, where the app serves them from, and nothing fetches them when
# an engine starts; again only when the lock file changed. Only their built
# files are served, so their tarballs are fetched alone (checked against the
# lock file's sha512), without npm and their own npm dependencies.
engines="$root/computeweb/engines"
engine_modules="$root/build/npm/compute-engines"
if ! cmp -s "$engines/package-lock.json" "$engine_modules/package-lock.json"; then
  echo "Installing the code engines (Pyodide, webR) into $engine_modules"
  mkdir -p "$engine_modules"
  python3 "$root/scripts/install-engines.py" "$engines/package-lock.json" "$engine_modules"
fi

if [[ "$purpose" != test ]]; then
  exit 0
fi

# The locale tests run under German, whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The HTML export's browser test drives Chromium through playwright-core,
# which comes from the committed lock file into the build folder here, never
# during a test run; again only when the lock file changed. playwright-core
# needs Node.js 20 or later: with an older one (Debian 12 has 18) the test is
# skipped, so Chromium, npm and the package would only cost time. The
# Node.js that counts is the one installed, else the one apt would install.
if command -v node > /dev/null; then
  node_version=$(node -p 'process.versions.node')
else
  node_version=$(apt-cache policy nodejs 2>/dev/null | awk '$1 == "Candidate:" { sub(/^[0-9]+:/, "", $2); print $2 }')
fi
node_major=${node_version%%.*}
if ! [[ "$node_major" =~ ^[0-9]+$ ]] || [ "$node_major" -lt 20 ]; then
  echo "The HTML export's browser test will be skipped: it needs Node.js 20 or later, this system has ${node_version:-none}."
  exit 0
fi
install_missing "${browser_test_packages[@]}"
need_npm
browser_test="$root/export/html/tests/browser"
browser_modules="$root/build/npm/html-browser"
if ! { cmp -s "$browser_test/package-lock.json" "$browser_modules/package-lock.json" \
    && [ -f "$browser_modules/node_modules/.package-lock.json" ]; }; then
  echo "Installing the browser test's npm packages into $browser_modules"
  mkdir -p "$browser_modules"
  cp "$browser_test/package.json" "$browser_test/package-lock.json" "$browser_modules/"
  (cd "$browser_modules" && npm ci --no-audit --no-fund --loglevel=error)
fi

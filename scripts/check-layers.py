#!/usr/bin/env python3
"""Check that the source folders include each other only downwards.

The top-level CMakeLists.txt adds the folders lowest layer first. A file may
include headers of its own folder and of folders added before it; an include
of a folder added after it runs upwards and is reported with the file and the
line. Includes are written from the source root ("model/Reference.h"), or from
lib/ for our own libraries ("platform/Check.h").

Folders' tests/ are not checked: a test executable may drive its folder's
code through a higher one (the native workers' tests read a captured table
through elements/) or share bench/'s input generators, and that does not
change which libraries build on which. bench/ and fuzz/ come last and may
include anything.

Usage: check-layers.py [ROOT]    (ROOT defaults to the repository's top)
Exit status 0 when every include runs downwards, 1 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".mm", ".inc")
ADD_SUBDIRECTORY = re.compile(r"^\s*add_subdirectory\(\s*([^\s)]+)", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_order(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"#[^\n]*", "", text)
    order = []
    for folder in ADD_SUBDIRECTORY.findall(text):
        folder = folder.strip("/")
        if folder not in order:
            order.append(folder)
    return order


def owner(path, folders):
    """The most specific added folder holding path (relative, '/'-separated)."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(root, including_dir, name):
    """The file an include names, relative to root, or None when it is not ours."""
    for base in (including_dir, "", "lib"):
        candidate = os.path.normpath(os.path.join(base, name)) if base else os.path.normpath(name)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def violations(root):
    order = folder_order(root)
    rank = {folder: i for i, folder in enumerate(order)}
    found = []
    for folder in order:
        for directory, subdirs, files in os.walk(os.path.join(root, folder)):
            subdirs.sort()
            relative_dir = os.path.relpath(directory, root).replace(os.sep, "/")
            if owner(relative_dir, order) != folder or "tests" in relative_dir.split("/"):
                subdirs[:] = []
                continue
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                relative = f"{relative_dir}/{name}"
                with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, relative_dir, match.group(1))
                        if target is None:
                            continue
                        target_folder = owner(target, order)
                        if target_folder is None or rank[target_folder] <= rank[folder]:
                            continue
                        found.append(f'{relative}:{number}: #include "{match.group(1)}" '
                                     f"reaches {target_folder}/, which the top-level "
                                     f"CMakeLists.txt adds after {folder}/")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) run upwards", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Installs the code engines the app serves to its compute page (Pyodide and webR).

  install-engines.py LOCK_FILE TARGET_FOLDER

Only the engines the app serves are fetched: each one that LOCK_FILE's root
package depends on, as the registry tarball of the version the lock file pins,
checked against the lock file's sha512 integrity before anything is unpacked.
Their own npm dependencies are left out: the app serves only their built files,
which need none of them. The packages land in TARGET_FOLDER/node_modules/NAME,
each swapped in whole, and a copy of the lock file marks the install as done.
"""

import base64
import hashlib
import json
import os
import re
import shutil
import sys
import tarfile
import tempfile
import urllib.request

REGISTRY = "https://registry.npmjs.org"
NAME = re.compile(r"(@[a-z0-9-~][a-z0-9-._~]*/)?[a-z0-9-~][a-z0-9-._~]*")
VERSION = re.compile(r"[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.-]+)?")


def fail(message):
    print(f"install-engines: {message}", file=sys.stderr)
    sys.exit(1)


def pinned_engines(lock):
    packages = lock.get("packages", {})
    names = sorted(packages.get("", {}).get("dependencies", {}))
    engines = []
    for name in names:
        entry = packages.get(f"node_modules/{name}", {})
        version, integrity = entry.get("version"), entry.get("integrity", "")
        if not version or not integrity.startswith("sha512-"):
            fail(f"the lock file pins no version with a sha512 integrity for {name}")
        if not NAME.fullmatch(name) or not VERSION.fullmatch(version):
            fail(f"unexpected package name or version in the lock file: {name} {version}")
        engines.append((name, version, base64.b64decode(integrity[len("sha512-"):])))
    return engines


def download(url, destination):
    digest = hashlib.sha512()
    with urllib.request.urlopen(url, timeout=60) as reply, open(destination, "wb") as out:
        total = int(reply.headers.get("Content-Length") or 0)
        received = 0
        shown = -1
        while chunk := reply.read(1 << 20):
            out.write(chunk)
            digest.update(chunk)
            received += len(chunk)
            if total and sys.stdout.isatty():
                percent = received * 100 // total
                if percent != shown:
                    shown = percent
                    print(f"\r  {percent:3d}% of {total // (1 << 20)} MB", end="", flush=True)
    if shown >= 0:
        print()
    return digest.digest()


def safe_members(archive):
    """Every member lies under package/, holds no '..' and is a plain file or folder."""
    for member in archive.getmembers():
        parts = member.name.split("/")
        if parts[0] != "package" or ".." in parts or member.name.startswith("/"):
            fail(f"refusing the archive: it holds {member.name!r}")
        if not (member.isfile() or member.isdir()):
            fail(f"refusing the archive: {member.name!r} is neither a file nor a folder")
        member.mode = 0o755 if member.isdir() else 0o644
        yield member


def install(name, version, expected_digest, modules):
    basename = name.split("/")[-1]
    url = f"{REGISTRY}/{name}/-/{basename}-{version}.tgz"
    print(f"Fetching {name} {version}")
    with tempfile.TemporaryDirectory(dir=modules) as work:
        tarball = os.path.join(work, "package.tgz")
        try:
            digest = download(url, tarball)
        except OSError as error:
            fail(f"could not fetch {url}: {error}")
        if digest != expected_digest:
            fail(f"{url} does not match the lock file's sha512; nothing of it was installed")
        with tarfile.open(tarball, "r:gz") as archive:
            archive.extractall(work, members=list(safe_members(archive)))
        target = os.path.join(modules, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        old = os.path.join(work, "old")
        if os.path.exists(target):
            os.rename(target, old)
        os.rename(os.path.join(work, "package"), target)


def main():
    if len(sys.argv) != 3:
        fail("usage: install-engines.py LOCK_FILE TARGET_FOLDER")
    lock_file, target = sys.argv[1], sys.argv[2]
    with open(lock_file, encoding="utf-8") as f:
        lock = json.load(f)
    modules = os.path.join(target, "node_modules")
    os.makedirs(modules, exist_ok=True)
    marker = os.path.join(target, "package-lock.json")
    if os.path.exists(marker):
        os.remove(marker)
    for name, version, digest in pinned_engines(lock):
        install(name, version, digest, modules)
    shutil.copyfile(lock_file, marker)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Computes the Quick Look signature of a paper package from its files alone.

SHA-256 over, each length an unsigned 64-bit big-endian byte count before the
bytes it measures: the manuscript's UTF-8 bytes; the settings as compact JSON
with sorted keys and the compute cache's sourceHashes, outputImages and
outputFigures emptied; then for every media file in code point order of its
name: the name's UTF-8 bytes and the file's 32-byte SHA-256.

Usage: quicklook_signature.py PACKAGE
"""

import hashlib
import json
import os
import struct
import sys


def measured(data: bytes) -> bytes:
    return struct.pack(">Q", len(data)) + data


def settings_json(path: str) -> bytes:
    with open(path, "rb") as handle:
        settings = json.load(handle)
    cache = settings.get("computeCache")
    if isinstance(cache, dict):
        for key in ("sourceHashes", "outputImages", "outputFigures"):
            cache[key] = {}
    text = json.dumps(settings, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return text.encode("utf-8")


def signature(package: str) -> str:
    digest = hashlib.sha256()
    with open(os.path.join(package, "manuscript.md"), "rb") as handle:
        digest.update(measured(handle.read()))
    digest.update(measured(settings_json(os.path.join(package, "settings.json"))))
    media = os.path.join(package, "media")
    names = []
    if os.path.isdir(media):
        names = [name for name in os.listdir(media) if os.path.isfile(os.path.join(media, name))]
    for name in sorted(names):
        with open(os.path.join(media, name), "rb") as handle:
            file_digest = hashlib.sha256(handle.read()).digest()
        digest.update(measured(name.encode("utf-8")))
        digest.update(measured(file_digest))
    return digest.hexdigest()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(signature(sys.argv[1]))

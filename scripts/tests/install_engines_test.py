#!/usr/bin/env python3
"""The engines' installer against a package registry served on 127.0.0.1."""

import base64
import contextlib
import hashlib
import http.server
import importlib.util
import io
import json
import os
import sys
import tarfile
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("install_engines", os.path.join(HERE, "..", "install-engines.py"))
install_engines = importlib.util.module_from_spec(spec)
spec.loader.exec_module(install_engines)


def tarball(members):
    """A gzipped tar of (name, kind, content) members; kind is file, dir, symlink or hardlink."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as archive:
        for name, kind, content in members:
            info = tarfile.TarInfo(name)
            if kind == "file":
                data = content.encode()
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
                continue
            if kind == "dir":
                info.type = tarfile.DIRTYPE
            elif kind == "symlink":
                info.type, info.linkname = tarfile.SYMTYPE, content
            elif kind == "hardlink":
                info.type, info.linkname = tarfile.LNKTYPE, content
            archive.addfile(info)
    return buffer.getvalue()


def integrity(data):
    return "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode()


class Registry:
    """Serves /NAME/-/BASENAME-VERSION.tgz from a dictionary of paths to bytes."""

    def __init__(self):
        self.files = {}
        self.requests = []
        registry = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                registry.requests.append(self.path)
                data = registry.files.get(self.path)
                if data is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"

    def publish(self, name, version, data):
        self.files[f"/{name}/-/{name.split('/')[-1]}-{version}.tgz"] = data

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class InstallEnginesTest(unittest.TestCase):
    def setUp(self):
        os.environ["no_proxy"] = "127.0.0.1"
        self.registry = Registry()
        self.addCleanup(self.registry.close)
        install_engines.REGISTRY = self.registry.url
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name
        self.target = os.path.join(self.work, "engines")
        self.lock_file = os.path.join(self.work, "package-lock.json")

    def write_lock(self, packages, integrities=None):
        """packages: {name: (version, tarball bytes)}; integrities overrides the recorded digests."""
        lock = {"lockfileVersion": 3, "packages": {"": {"dependencies": {n: v for n, (v, _) in packages.items()}}}}
        for name, (version, data) in packages.items():
            recorded = (integrities or {}).get(name, integrity(data))
            lock["packages"][f"node_modules/{name}"] = {"version": version, "integrity": recorded}
        # A dependency of an engine is in the lock file but never fetched.
        lock["packages"]["node_modules/react-icons"] = {"version": "4.12.0", "integrity": "sha512-AAAA"}
        with open(self.lock_file, "w", encoding="utf-8") as f:
            json.dump(lock, f)

    def run_installer(self):
        """The installer's exit status and what it printed to standard error."""
        errors = io.StringIO()
        status = 0
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
            saved = sys.argv
            sys.argv = ["install-engines.py", self.lock_file, self.target]
            try:
                install_engines.main()
            except SystemExit as exit:
                status = exit.code
            finally:
                sys.argv = saved
        return status, errors.getvalue()

    def installed(self, *path):
        return os.path.join(self.target, "node_modules", *path)

    def test_the_pinned_engines_are_installed_and_a_new_pin_replaces_them_whole(self):
        engine = tarball([("package/package.json", "file", '{"name": "engine"}'), ("package/dist/old.js", "file", "1")])
        scoped = tarball([("package", "dir", ""), ("package/index.js", "file", "scoped")])
        self.registry.publish("engine", "1.0.0", engine)
        self.registry.publish("@scope/tool", "2.0.0-rc.1", scoped)
        self.write_lock({"engine": ("1.0.0", engine), "@scope/tool": ("2.0.0-rc.1", scoped)})

        self.assertEqual(self.run_installer(), (0, ""))
        with open(self.installed("engine", "dist", "old.js")) as f:
            self.assertEqual(f.read(), "1")
        with open(self.installed("@scope", "tool", "index.js")) as f:
            self.assertEqual(f.read(), "scoped")
        self.assertFalse(os.path.exists(self.installed("react-icons")))
        self.assertNotIn("/react-icons/-/react-icons-4.12.0.tgz", self.registry.requests)
        with open(self.lock_file, "rb") as a, open(os.path.join(self.target, "package-lock.json"), "rb") as b:
            self.assertEqual(a.read(), b.read())

        newer = tarball([("package/package.json", "file", '{"name": "engine"}'), ("package/dist/new.js", "file", "2")])
        self.registry.publish("engine", "1.1.0", newer)
        self.write_lock({"engine": ("1.1.0", newer), "@scope/tool": ("2.0.0-rc.1", scoped)})
        self.assertEqual(self.run_installer(), (0, ""))
        self.assertTrue(os.path.exists(self.installed("engine", "dist", "new.js")))
        self.assertFalse(os.path.exists(self.installed("engine", "dist", "old.js")))
        self.assertEqual(sorted(os.listdir(self.installed())), ["@scope", "engine"])

    def test_an_archive_is_refused_before_anything_of_it_is_written(self):
        good = tarball([("package/package.json", "file", "{}")])
        cases = [
            ("another checksum", [("package/a.js", "file", "x")], "sha512-" + base64.b64encode(b"\0" * 64).decode()),
            ("a member outside the package folder", [("package/a.js", "file", "x"), ("other/b.js", "file", "x")], None),
            ("a member climbing out", [("package/a.js", "file", "x"), ("package/../../escaped.js", "file", "x")], None),
            ("an absolute member", [("/tmp/escaped.js", "file", "x")], None),
            ("a symbolic link", [("package/a.js", "file", "x"), ("package/link", "symlink", "/etc/passwd")], None),
            ("a hard link", [("package/a.js", "file", "x"), ("package/link", "hardlink", "package/a.js")], None),
        ]
        for what, members, recorded in cases:
            with self.subTest(what):
                # An earlier, good install of the engine stays in place.
                self.registry.publish("engine", "1.0.0", good)
                self.write_lock({"engine": ("1.0.0", good)})
                self.assertEqual(self.run_installer()[0], 0)

                bad = tarball(members)
                self.registry.publish("engine", "1.0.1", bad)
                self.write_lock({"engine": ("1.0.1", bad)}, {"engine": recorded} if recorded else None)
                status, errors = self.run_installer()
                self.assertEqual(status, 1)
                self.assertIn("install-engines:", errors)
                self.assertFalse(os.path.exists(os.path.join(self.target, "package-lock.json")))
                self.assertEqual(os.listdir(self.installed("engine")), ["package.json"])
                self.assertEqual(sorted(os.listdir(self.installed())), ["engine"])
                self.assertFalse(os.path.exists(os.path.join(self.work, "escaped.js")))
                self.assertFalse(os.path.exists("/tmp/escaped.js"))

    def test_a_lock_file_that_does_not_pin_an_engine_is_refused_without_fetching(self):
        data = tarball([("package/package.json", "file", "{}")])
        cases = [
            ("no integrity", {"engine": {"version": "1.0.0"}}),
            ("a weaker digest", {"engine": {"version": "1.0.0", "integrity": "sha1-AAAA"}}),
            ("a range instead of a version", {"engine": {"version": "^1.0.0", "integrity": integrity(data)}}),
            ("a name that leaves the registry path", {"../engine": {"version": "1.0.0", "integrity": integrity(data)}}),
            ("a version with a path", {"engine": {"version": "1.0.0/../x", "integrity": integrity(data)}}),
        ]
        for what, entries in cases:
            with self.subTest(what):
                self.registry.requests.clear()
                lock = {"packages": {"": {"dependencies": {n: "*" for n in entries}}}}
                for name, entry in entries.items():
                    lock["packages"][f"node_modules/{name}"] = entry
                with open(self.lock_file, "w", encoding="utf-8") as f:
                    json.dump(lock, f)
                status, errors = self.run_installer()
                self.assertEqual(status, 1)
                self.assertIn("install-engines:", errors)
                self.assertEqual(self.registry.requests, [])

    def test_an_engine_the_registry_does_not_have_fails_the_install(self):
        data = tarball([("package/package.json", "file", "{}")])
        self.write_lock({"engine": ("1.0.0", data)})
        status, errors = self.run_installer()
        self.assertEqual(status, 1)
        self.assertIn("could not fetch", errors)
        self.assertFalse(os.path.exists(os.path.join(self.target, "package-lock.json")))


if __name__ == "__main__":
    unittest.main()

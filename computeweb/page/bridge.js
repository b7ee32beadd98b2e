// The page side of the app's compute messages: the Python adapter drives a
// Pyodide worker, the R adapter drives webR from this thread. Messages reach
// the app through the web channel object named HANDLER, and the app calls
// window.lumivarkaComputeReceive with one message object.

import { base64ToBytes, errorText, filePlace } from "./common.js";

const HANDLER = "%HANDLER%";
const PYODIDE_BASE = "%PYODIDE_BASE%";
const WEBR_BASE = "%WEBR_BASE%";
const PYWORKER = "%PYWORKER%";
const R_REPOSITORY = %R_REPOSITORY%;

let endpoint = null;

function send(object) {
  try {
    if (endpoint) endpoint.post(JSON.stringify(object));
  } catch (e) {
    // Opened outside the app: nobody listens.
  }
}

function bytesToBase64(bytes) {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk)
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  return btoa(binary);
}

async function imageBitmapToPNG(bitmap) {
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    canvas.getContext("2d").drawImage(bitmap, 0, 0);
    const blob = await canvas.convertToBlob({ type: "image/png" });
    return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
  } catch (e) {
    return null;
  }
}

// A run is stopped through two shared cells: the byte Pyodide polls, and the
// number of the run the stop is for. Pyodide's polling only wakes a handler
// in the worker, which raises in the run only when that run is the one
// named, so a stop that comes just before its run starts still reaches it,
// and one that comes as its run ends never reaches the next.
// A worker whose Python ended (os._exit, a fatal error in the engine) or
// that no longer answers a stop is thrown away: what it had in hand fails,
// and the next command starts a fresh one, as a native worker that died.
const STOP_GRACE_MS = 5000;

const python = {
  worker: null,
  signal: null,
  target: null,
  runs: new Map(),
  // Every command still waiting for its answer, by id: "run", "install" or "writeFile".
  pending: new Map(),
  lastRun: null,
  nextRun: 1,
  stopTimer: null,

  ensure() {
    if (this.worker) return;
    const worker = new Worker(PYWORKER, { type: "module" });
    this.worker = worker;
    worker.onmessage = (event) => {
      if (worker !== this.worker) return;
      const message = event.data;
      if (message.kind === "dead") {
        this.restart(message.reason, "execution");
        return;
      }
      if (message.kind === "progress" && !message.id) {
        // Loading that a warm-up began: the first run waiting sees it; with
        // none here yet, it goes out without one, and the host keeps it for
        // the run that waits for the engine there.
        const waiting = this.runs.keys().next();
        if (!waiting.done) message.id = waiting.value;
      }
      if ((message.kind === "result" || message.kind === "failed") && message.id) this.runs.delete(message.id);
      if (["result", "failed", "installed", "written"].includes(message.kind) && message.id) {
        this.pending.delete(message.id);
        if (this.runs.size === 0) this.clearStopTimer();
      }
      send({ language: "python", ...message });
    };
    worker.onerror = (event) => {
      if (worker !== this.worker) return;
      send({ kind: "log", language: "python", text: "worker error: " + (event.message || String(event)) });
      // An error no handler caught leaves the worker's queue in doubt.
      if (this.pending.size > 0) this.restart(event.message || String(event), "execution");
    };
    try {
      this.signal = new Uint8Array(new SharedArrayBuffer(1));
      this.target = new Int32Array(new SharedArrayBuffer(4));
    } catch (e) {
      this.signal = null;
      this.target = null;
    }
    worker.postMessage({ cmd: "config", base: PYODIDE_BASE, signal: this.signal, target: this.target });
  },
  // Ends the worker; each command it had in hand fails with `reason`.
  restart(reason, kind) {
    this.clearStopTimer();
    if (this.worker) this.worker.terminate();
    this.worker = null;
    const pending = Array.from(this.pending.keys());
    this.pending.clear();
    this.runs.clear();
    this.lastRun = null;
    const text = "Python stopped (" + reason + "). Its engine was restarted, so the values of earlier cells are gone.";
    for (const id of pending)
      send({ kind: "failed", language: "python", id, errorMessage: text, errorKind: kind || "execution" });
    send({ kind: "log", language: "python", text: "engine restarted: " + reason });
  },
  clearStopTimer() {
    if (this.stopTimer !== null) clearTimeout(this.stopTimer);
    this.stopTimer = null;
  },
  warmUp() {
    this.ensure();
    this.worker.postMessage({ cmd: "warmUp" });
  },
  run(id, code) {
    this.ensure();
    const number = this.nextRun++;
    this.runs.set(id, number);
    this.pending.set(id, "run");
    this.lastRun = id;
    this.worker.postMessage({ cmd: "run", id, code, number });
  },
  install(id, packages) {
    this.ensure();
    this.pending.set(id, "install");
    this.worker.postMessage({ cmd: "install", id, packages });
  },
  writeFile(id, path, data, append, place) {
    this.ensure();
    this.pending.set(id, "writeFile");
    // Decoded here and handed over, not copied: the worker holds no text of
    // the piece, which would wait there for its collector.
    const bytes = base64ToBytes(data);
    this.worker.postMessage({ cmd: "writeFile", id, path, bytes, append, place }, [bytes.buffer]);
  },
  reset() {
    this.ensure();
    this.worker.postMessage({ cmd: "reset" });
  },
  stop(id) {
    const runId = id || this.lastRun;
    const number = this.runs.get(runId);
    if (!number) return;
    if (this.signal) {
      Atomics.store(this.target, 0, number);
      Atomics.store(this.signal, 0, 2);
    }
    // A Python that does not come back to its interrupt check (or cannot be
    // interrupted at all) is ended.
    if (this.stopTimer === null)
      this.stopTimer = setTimeout(() => {
        this.stopTimer = null;
        if (this.runs.has(runId)) this.restart("it didn't answer Stop", "cancelled");
      }, STOP_GRACE_MS);
  },
};

// R packages that webR lacks come from the package repository, each checked
// against the sha256 the repository's index gives before it is installed;
// what was fetched, and from where, is said on the output.
const R_PACKAGE_NAME = /^[A-Za-z][A-Za-z0-9.]*[A-Za-z0-9]$/;
const R_PACKAGE_VERSION = /^[0-9]+([.-][0-9]+)*$/;
const R_STAGING = "/tmp/lumivarka-package.tgz";
// Where a piece of a data file waits for R to put it in its place.
const R_PIECE = "/tmp/lumivarka-file-piece.bin";

// R code that writes the waiting piece at `offset` of the file at `path`,
// whose whole size is `size`: the first piece makes the file's room at once
// (one byte at its end), the last one ends the file where it ends. The path
// goes in as a JSON string, which R reads as the same text.
function rFilePieceCode(path, offset, size) {
  return (
    "local({ piece <- \"" + R_PIECE + "\"; on.exit(unlink(piece)); " +
    "bytes <- readBin(piece, \"raw\", n = file.size(piece)); " +
    "offset <- " + String(offset) + "; size <- " + String(size) + "; " +
    "con <- file(" + JSON.stringify(path) + ", if (offset == 0) \"wb\" else \"r+b\"); " +
    "on.exit(close(con), add = TRUE); " +
    "if (offset == 0 && size > length(bytes)) { seek(con, size - 1, rw = \"write\"); writeBin(as.raw(0), con) }; " +
    "seek(con, offset, rw = \"write\"); writeBin(bytes, con); " +
    "if (offset + length(bytes) >= size) truncate(con) })"
  );
}

// The packages R code loads or names: library(x), require(x),
// requireNamespace("x") and x::f, in order of first appearance.
function referencedRPackages(code) {
  const names = [];
  const add = (name) => {
    if (R_PACKAGE_NAME.test(name) && !names.includes(name)) names.push(name);
  };
  const found = [];
  for (const m of code.matchAll(/\b(?:library|require|requireNamespace)\s*\(\s*["']?([A-Za-z][A-Za-z0-9.]*)/g))
    found.push([m.index, m[1]]);
  for (const m of code.matchAll(/(^|[^A-Za-z0-9._])([A-Za-z][A-Za-z0-9.]*):::?/g))
    found.push([m.index + m[1].length, m[2]]);
  found.sort((a, b) => a[0] - b[0]);
  for (const [, name] of found) add(name);
  return names;
}

// A repository index (the Debian-control-like PACKAGES file): one record per
// package, fields by name, continuation lines joined.
function parseRIndex(text) {
  const entries = new Map();
  for (const block of text.replace(/\r\n?/g, "\n").split(/\n[ \t]*\n/)) {
    const fields = {};
    let key = null;
    for (const line of block.split("\n")) {
      if (/^[ \t]/.test(line)) {
        if (key) fields[key] += " " + line.trim();
        continue;
      }
      const colon = line.indexOf(":");
      key = colon > 0 ? line.slice(0, colon) : null;
      if (key) fields[key] = line.slice(colon + 1).trim();
    }
    if (fields.Package && !entries.has(fields.Package)) entries.set(fields.Package, fields);
  }
  return entries;
}

function rDependencies(fields) {
  return ["Depends", "Imports"]
    .flatMap((key) => (fields[key] || "").split(","))
    .map((piece) => piece.replace(/\(.*$/s, "").trim())
    .filter((name) => name && name !== "R");
}

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

const rPackages = {
  index: null,

  // The repository's folder for this R version and its index, fetched once.
  async repository(webR) {
    if (!this.index) {
      this.index = (async () => {
        const version = await webR.evalRString('paste(R.version$major, sub("[.].*$", "", R.version$minor), sep = ".")');
        const base = R_REPOSITORY.endsWith("/") ? R_REPOSITORY : R_REPOSITORY + "/";
        const contrib = new URL("bin/emscripten/contrib/" + version + "/", base).href;
        const response = await fetch(contrib + "PACKAGES");
        if (!response.ok) throw new Error("The package index " + contrib + "PACKAGES answered " + response.status + ".");
        return { contrib, entries: parseRIndex(await response.text()) };
      })();
    }
    try {
      return await this.index;
    } catch (e) {
      this.index = null;
      throw e;
    }
  },

  // Fetches one package, checks it and unpacks it into the first library.
  async installOne(webR, contrib, name, fields) {
    const version = fields.Version || "";
    const url = contrib + name + "_" + version + ".tgz";
    if (!R_PACKAGE_VERSION.test(version)) throw new Error("Refused " + name + ": the package index gives no usable version.");
    const expected = (fields.SHA256 || "").trim().toLowerCase();
    if (!/^[0-9a-f]{64}$/.test(expected))
      throw new Error("Refused " + name + " from " + url + ": the package index gives no sha256 for it.");
    const response = await fetch(url);
    if (!response.ok) throw new Error("Couldn't fetch " + name + " from " + url + " (" + response.status + ").");
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (hex(await crypto.subtle.digest("SHA-256", bytes)) !== expected)
      throw new Error("Refused " + name + " from " + url + ": its sha256 doesn't match the package index.");
    await webR.FS.writeFile(R_STAGING, bytes);
    // The name is a checked package name, so it cannot change the code.
    const unpacked = await webR.evalRBoolean(
      "local({ lib <- .libPaths()[[1]]; dir.create(lib, recursive = TRUE, showWarnings = FALSE); " +
        'on.exit(unlink("' + R_STAGING + '")); ' +
        'utils::untar("' + R_STAGING + '", exdir = lib, tar = "internal"); ' +
        'file.exists(file.path(lib, "' + name + '", "DESCRIPTION")) })',
    );
    if (!unpacked) throw new Error("Couldn't install " + name + " from " + url + ": it holds no package of that name.");
    return "Loaded " + name + " from " + url + " (sha256 checked)";
  },

  // Installs the named packages that webR lacks, with the packages they
  // depend on first. Names the index does not know are skipped, or fail the
  // whole when `strict`. `report` gets one line per package fetched or
  // refused; the first failure is thrown after the others were tried.
  async ensure(webR, names, report, strict, progress) {
    const wanted = names.filter((name) => R_PACKAGE_NAME.test(name));
    if (wanted.length === 0) return;
    const installed = new Set(await webR.evalRRaw("rownames(utils::installed.packages())", "string[]"));
    if (wanted.every((name) => installed.has(name))) return;
    let repository;
    try {
      repository = await this.repository(webR);
    } catch (e) {
      report(errorText(e));
      throw e;
    }
    const { contrib, entries } = repository;
    const order = [];
    const seen = new Set();
    const visit = (name) => {
      if (seen.has(name) || installed.has(name) || !entries.has(name)) return;
      seen.add(name);
      for (const dependency of rDependencies(entries.get(name))) visit(dependency);
      order.push(name);
    };
    let failure = null;
    for (const name of wanted) {
      if (!installed.has(name) && !entries.has(name) && strict)
        failure = failure || new Error(name + " isn't in the package repository " + contrib + ".");
      visit(name);
    }
    for (const [index, name] of order.entries()) {
      if (progress) progress("Fetching " + name + " (" + (index + 1) + " of " + order.length + ")…");
      try {
        report(await this.installOne(webR, contrib, name, entries.get(name)));
      } catch (e) {
        report(errorText(e));
        failure = failure || e;
      }
    }
    if (failure) throw failure;
  },
};

function fail(id, message, kind) {
  send({ kind: "failed", language: "r", id, errorMessage: String(message), errorKind: kind || "execution" });
}

const r = {
  webR: null,
  shelter: null,
  loading: null,
  // The run in progress, and the one a stop was for: webR drops a stop
  // that comes while it still loads.
  current: null,
  stopped: null,

  async ensure() {
    if (this.loading) return this.loading;
    this.loading = (async () => {
      try {
        const { WebR } = await import(WEBR_BASE + "webr.mjs");
        this.webR = new WebR({ baseUrl: WEBR_BASE });
        await this.webR.init();
        this.shelter = await new this.webR.Shelter();
      } catch (e) {
        this.webR = null;
        this.shelter = null;
        this.loading = null;
        throw e;
      }
    })();
    return this.loading;
  },
  async warmUp() {
    try {
      if (!this.webR) send({ kind: "progress", language: "r", text: "Loading the R engine…" });
      await this.ensure();
      send({ kind: "ready", language: "r" });
    } catch (e) {
      send({ kind: "failed", language: "r", errorMessage: errorText(e), errorKind: "execution" });
    }
  },
  async run(id, code) {
    this.current = id;
    try {
      if (!this.webR) send({ kind: "progress", language: "r", id, text: "Loading the R engine…" });
      await this.ensure();
      if (this.stopped === id) {
        fail(id, "Execution interrupted.", "cancelled");
        return;
      }
      try {
        await rPackages.ensure(
          this.webR,
          referencedRPackages(code),
          (text) => send({ kind: "stderr", language: "r", id, text: text + "\n" }),
          false,
          (text) => send({ kind: "progress", language: "r", id, text }),
        );
      } catch (e) {
        // Said on the output; the code's own loading then fails as R says.
      }
      if (this.stopped === id) {
        fail(id, "Execution interrupted.", "cancelled");
        return;
      }
      const captured = await this.shelter.captureR(code, {
        withAutoprint: true,
        captureStreams: true,
        captureConditions: false,
        captureGraphics: { width: 504, height: 360 },
      });
      for (const line of captured.output) {
        if (line.type === "stdout" || line.type === "stderr")
          send({ kind: line.type, language: "r", id, text: line.data + "\n" });
      }
      for (const image of captured.images || []) {
        const data = await imageBitmapToPNG(image);
        if (data) send({ kind: "plot", language: "r", id, mime: "image/png", data });
        try {
          image.close();
        } catch (e) {
          // Already released.
        }
      }
      send({ kind: "result", language: "r", id, ok: true });
    } catch (e) {
      fail(id, e && e.message ? e.message : e, this.stopped === id ? "cancelled" : "execution");
    } finally {
      if (this.current === id) this.current = null;
      try {
        if (this.shelter) await this.shelter.purge();
      } catch (e) {
        // Nothing left to release.
      }
    }
  },
  async install(id, packages) {
    try {
      await this.ensure();
      await rPackages.ensure(
        this.webR,
        packages.map((p) => p.name),
        (text) => send({ kind: "log", language: "r", text }),
        true,
      );
      send({ kind: "installed", language: "r", id, ok: true });
    } catch (e) {
      fail(id, errorText(e), "execution");
    }
  },
  async writeFile(id, path, data, append, place) {
    try {
      await this.ensure();
      const bytes = base64ToBytes(data);
      const slash = path.lastIndexOf("/");
      if (slash > 0) {
        try {
          await this.webR.FS.mkdir(path.slice(0, slash));
        } catch (e) {
          // The folder may exist already.
        }
      }
      if (place) {
        // webR writes only whole files from here, so the piece goes in whole
        // and R puts it in its place (see writeFilePiece for why).
        await this.webR.FS.writeFile(R_PIECE, bytes);
        await this.webR.evalRVoid(rFilePieceCode(path, place.offset, place.size));
      } else {
        await this.webR.FS.writeFile(path, bytes, append ? "a" : "w");
      }
      send({ kind: "written", language: "r", id });
    } catch (e) {
      fail(id, "writeFile failed: " + errorText(e), "execution");
    }
  },
  async reset() {
    try {
      await this.ensure();
      await this.webR.evalRVoid("rm(list = ls(envir = globalenv()), envir = globalenv())");
    } catch (e) {
      // A reset that cannot run leaves nothing to clear.
    }
  },
  stop(id) {
    if (!this.current || (id && id !== this.current)) return;
    this.stopped = this.current;
    try {
      if (this.webR) this.webR.interrupt();
    } catch (e) {
      // No evaluation to stop.
    }
  },
};

function adapter(language) {
  return language === "r" ? r : python;
}

window.lumivarkaComputeReceive = function (message) {
  const target = adapter(message.language);
  switch (message.kind) {
    case "warmUp":
      target.warmUp();
      break;
    case "run":
      target.run(message.id, message.code);
      break;
    case "install":
      target.install(message.id, message.packages || []);
      break;
    case "writeFile":
      target.writeFile(message.id, message.path, message.data, message.append === true, filePlace(message));
      break;
    case "interrupt":
      target.stop(message.id);
      break;
    case "reset":
      target.reset();
      break;
    default:
      break;
  }
};

function announce() {
  send({ kind: "log", text: "bridge-ready", crossOriginIsolated: self.crossOriginIsolated === true });
}

if (typeof qt !== "undefined" && qt.webChannelTransport && typeof QWebChannel !== "undefined") {
  new QWebChannel(qt.webChannelTransport, (channel) => {
    endpoint = channel.objects[HANDLER] || null;
    announce();
  });
} else {
  announce();
}

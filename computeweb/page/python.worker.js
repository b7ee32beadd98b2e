// The Python engine: one Pyodide in this worker, handling the bridge's
// commands strictly one after another so that a run never overlaps another
// run, an install, a file write or a reset. Interruption bypasses the queue
// through the shared cells the bridge writes: Pyodide polls the byte and
// calls the SIGINT handler set here, which raises only in the run named.

import { errorText, writeFilePiece } from "./common.js";

let pyodide = null;
let loading = null;
let namespace = null;
let signal = null;
let target = null;
let currentId = null;
let currentRun = 0;
let configBase = "";
let queue = Promise.resolve();

const CAPTURE_FIGS = `
import base64 as _b64, io as _io
_figs = []
try:
    import matplotlib.pyplot as _plt
    for _n in _plt.get_fignums():
        _buf = _io.BytesIO()
        _plt.figure(_n).savefig(_buf, format="png", dpi=144, bbox_inches="tight")
        _figs.append(_b64.b64encode(_buf.getvalue()).decode("ascii"))
    _plt.close("all")
except Exception:
    pass
_figs
`;

// A stop meant for a run that has ended is ignored where it lands. One that
// lands in the engine's own code around a run, where an exception could
// leave the run's promise unsettled, is asked for again at the next check;
// it is raised once the run's code ("<exec>") is on the stack.
const STOP_HANDLER = `
import signal
import _lumivarka_stop

def _stop(signum, frame):
    if not _lumivarka_stop.aimed():
        return
    while frame is not None:
        if frame.f_code.co_filename == "<exec>":
            raise KeyboardInterrupt
        frame = frame.f_back
    _lumivarka_stop.again()

signal.signal(signal.SIGINT, _stop)
`;

const PROCESS_EXIT = `
import os, posix, _lumivarka_process

def _exit(status):
    _lumivarka_process.ended(int(status))
    raise SystemExit(status)

os._exit = posix._exit = _exit
`;

function isStopped(number) {
  return number !== 0 && target !== null && Atomics.load(target, 0) === number;
}

function post(object) {
  self.postMessage(object);
}

// What the engine loads before the code can run; the bridge gives it to the
// run that waits (the current one, or the first one queued).
function progress(text) {
  post({ kind: "progress", id: currentId, text });
}

// One decoder per stream, so that a character split between two writes
// comes out whole.
function streamTo(kind) {
  const decoder = new TextDecoder();
  return (buffer) => {
    const text = decoder.decode(buffer, { stream: true });
    if (text) post({ kind, id: currentId, text });
    return buffer.length;
  };
}

let flushPython = null;

// What the code wrote and Python still buffers goes out under its own run.
function flushStreams() {
  try {
    if (flushPython) flushPython();
  } catch (e) {
    // The code replaced or closed the streams: nothing left to write.
  }
}

async function ensure(base) {
  if (pyodide) return pyodide;
  if (loading) return loading;
  loading = (async () => {
    progress("Loading the Python engine (step 1 of 3)…");
    const { loadPyodide } = await import(base + "pyodide.mjs");
    const engine = await loadPyodide({ indexURL: base });
    progress("Starting Python (step 2 of 3)…");
    if (signal && target) {
      try {
        engine.registerJsModule("_lumivarka_stop", {
          aimed: () => isStopped(currentRun),
          again: () => Atomics.store(signal, 0, 2),
        });
        engine.runPython(STOP_HANDLER, { globals: engine.globals.get("dict")() });
        engine.setInterruptBuffer(signal);
      } catch (e) {
        // Runs then cannot be stopped, but still run.
      }
    }
    try {
      engine.FS.mkdirTree("/mplcache");
      engine.FS.mount(engine.FS.filesystems.IDBFS, {}, "/mplcache");
      await new Promise((resolve) => engine.FS.syncfs(true, () => resolve()));
    } catch (e) {
      // The cache then lives in memory.
    }
    engine.runPython("import os; os.environ['MPLBACKEND'] = 'AGG'; os.environ['MPLCONFIGDIR'] = '/mplcache'");
    // Code that ends the process (os._exit) ends this worker: the engine
    // cannot run on after it, so the bridge is told at once and starts
    // another, as a native worker that exited is replaced.
    engine.registerJsModule("_lumivarka_process", {
      ended: (status) => post({ kind: "dead", reason: "exit status " + status }),
    });
    engine.runPython(PROCESS_EXIT, { globals: engine.globals.get("dict")() });
    // Bytes go out as written: a line the code left open must not wait for
    // the next run's first line feed (and go out under that run's id).
    engine.setStdout({ write: streamTo("stdout"), isatty: false });
    engine.setStderr({ write: streamTo("stderr"), isatty: false });
    // Whole lines go out while the run goes on, as on a terminal.
    flushPython = engine.runPython(
      "import sys\nfor _f in (sys.stdout, sys.stderr):\n    _f.reconfigure(line_buffering=True)\n" +
        "def _flush():\n    for _f in (sys.stdout, sys.stderr):\n        _f.flush()\n_flush",
      { globals: engine.globals.get("dict")() },
    );
    namespace = engine.globals.get("dict")();
    pyodide = engine;
    return engine;
  })();
  try {
    return await loading;
  } catch (e) {
    pyodide = null;
    loading = null;
    throw e;
  }
}

function persistCache(engine) {
  return new Promise((resolve) => {
    try {
      engine.FS.syncfs(false, () => resolve());
    } catch (e) {
      resolve();
    }
  });
}

// Packages beyond the core come from the public package base, each checked
// by the browser against the sha256 the shipped lock file gives; the output
// says where each came from.
let lockPackages = null;

async function packageOrigins() {
  if (!lockPackages) {
    try {
      const response = await fetch(configBase + "pyodide-lock.json");
      lockPackages = (await response.json()).packages || {};
    } catch (e) {
      return {};
    }
  }
  return lockPackages;
}

// Why the packages of the last run could not be fetched, in the writer's
// words; null when nothing failed.
let fetchFailure = null;

function offline(text) {
  return (
    (typeof navigator !== "undefined" && navigator.onLine === false) ||
    /Failed to fetch|NetworkError|net::ERR_|ERR_NAME_NOT_RESOLVED|ERR_INTERNET_DISCONNECTED/i.test(text)
  );
}

// The engine's own advice for a module it has but could not fetch names a
// package installer; the writer needs to know what happened instead.
function explainedFailure(text) {
  const missing = /ModuleNotFoundError: No module named '([^']+)'/.exec(text);
  if (!missing || !fetchFailure) return text;
  const name = missing[1];
  return (
    "ModuleNotFoundError: " +
    name +
    " couldn't be loaded: " +
    fetchFailure +
    ". The Python engine fetches " +
    name +
    " over the network the first time it is imported; run the cell again once connected."
  );
}

async function loadImported(engine, code, id) {
  const before = new Set(Object.keys(engine.loadedPackages));
  const report = (text) => post({ kind: "stderr", id, text: text + "\n" });
  const failures = [];
  fetchFailure = null;
  try {
    await engine.loadPackagesFromImports(code, {
      // "Loading numpy, pandas": what the code's imports fetch now.
      messageCallback: (text) => {
        if (/^Loading /.test(text)) progress(text + "…");
      },
      errorCallback: (text) => failures.push(text),
      checkIntegrity: true,
    });
  } catch (e) {
    // The code's own import then fails, and says why with what was found here.
    failures.push(errorText(e));
  }
  if (failures.length > 0) {
    const joined = failures.join("\n");
    fetchFailure = offline(joined) ? "no network connection" : joined.split("\n")[0];
    report(offline(joined) ? "Couldn't fetch the packages this code imports: no network connection." : joined);
  }
  const added = Object.keys(engine.loadedPackages).filter((name) => !before.has(name));
  if (added.length === 0) return;
  const origins = await packageOrigins();
  for (const name of added) {
    const entry = origins[name];
    const origin = entry ? new URL(entry.file_name, configBase).href : String(engine.loadedPackages[name]);
    report("Loaded " + name + " from " + origin + " (sha256 checked)");
  }
}

async function warmUp() {
  // What the warm-up loads belongs to no run yet.
  currentId = null;
  let engine;
  try {
    engine = await ensure(configBase);
  } catch (e) {
    post({ kind: "failed", errorMessage: "Couldn't load the runtime: " + errorText(e), errorKind: "execution" });
    return;
  }
  try {
    progress("Loading numpy and matplotlib (step 3 of 3)…");
    await engine.loadPackage(["numpy", "matplotlib"], { messageCallback: () => {}, errorCallback: () => {} });
    await engine.runPythonAsync("import matplotlib; matplotlib.use('AGG'); import matplotlib.pyplot, numpy");
    await persistCache(engine);
  } catch (e) {
    // Only a head start for the first run.
  }
  post({ kind: "ready" });
}

// Why Python can no longer run in this worker, or null: the code ended the
// process (os._exit, or an exit the engine turned into a status), or the
// engine failed for good.
function engineEnded(error) {
  if (error && typeof error.status === "number") return "exit status " + error.status;
  const text = errorText(error);
  const status = /Program terminated with exit\((-?\d+)\)/.exec(text);
  if (status) return "exit status " + status[1];
  if (/fatally failed|fatal error/i.test(text)) return "the engine failed";
  return null;
}

async function run(id, code, number) {
  currentId = id;
  currentRun = number || 0;
  try {
    const engine = await ensure(configBase);
    // Stopped before it could start.
    if (isStopped(currentRun)) throw new Error("KeyboardInterrupt");
    await loadImported(engine, code, id);
    if (isStopped(currentRun)) throw new Error("KeyboardInterrupt");
    let result;
    try {
      result = await engine.runPythonAsync(code, { globals: namespace });
    } finally {
      flushStreams();
    }
    if (result !== undefined && result !== null) {
      const builtins = engine.pyimport("builtins");
      post({ kind: "value", id, repr: builtins.repr(result) });
      builtins.destroy();
      if (result && typeof result.destroy === "function") result.destroy();
    }
    const figures = await engine.runPythonAsync(CAPTURE_FIGS, { globals: namespace });
    for (const data of figures.toJs()) post({ kind: "plot", id, mime: "image/png", data });
    figures.destroy();
    post({ kind: "result", id, ok: true });
  } catch (e) {
    const ended = engineEnded(e);
    if (ended) {
      // The bridge ends this worker and fails what it had in hand.
      post({ kind: "dead", reason: ended });
      return;
    }
    const text = explainedFailure(errorText(e));
    post({
      kind: "failed",
      id,
      errorMessage: text,
      traceback: text,
      errorKind: text.includes("KeyboardInterrupt") ? "cancelled" : "execution",
    });
  } finally {
    currentRun = 0;
  }
}

async function install(id, packages) {
  try {
    const engine = await ensure(configBase);
    await engine.loadPackage("micropip", { messageCallback: () => {}, checkIntegrity: true });
    const micropip = engine.pyimport("micropip");
    const names = packages.map((p) => (p.version ? p.name + "==" + p.version : p.name));
    await micropip.install(names);
    micropip.destroy();
    post({ kind: "installed", id, ok: true });
  } catch (e) {
    post({ kind: "failed", id, errorMessage: errorText(e), errorKind: "execution" });
  }
}

async function writeFile(id, path, bytes, append, place) {
  try {
    const engine = await ensure(configBase);
    const slash = path.lastIndexOf("/");
    if (slash > 0) engine.FS.mkdirTree(path.slice(0, slash));
    // A large file comes as a first piece and pieces to append, each saying
    // where it goes.
    if (place) writeFilePiece(engine.FS, path, bytes, place.offset, place.size);
    else engine.FS.writeFile(path, bytes, { flags: append ? "a" : "w" });
    post({ kind: "written", id });
  } catch (e) {
    post({ kind: "failed", id, errorMessage: "writeFile failed: " + errorText(e), errorKind: "execution" });
  }
}

function reset() {
  if (!pyodide) return;
  namespace.destroy();
  namespace = pyodide.globals.get("dict")();
}

async function handle(command) {
  switch (command.cmd) {
    case "config":
      configBase = command.base;
      signal = command.signal || null;
      target = command.target || null;
      break;
    case "warmUp":
      await warmUp();
      break;
    case "run":
      await run(command.id, command.code, command.number);
      break;
    case "install":
      await install(command.id, command.packages || []);
      break;
    case "writeFile":
      await writeFile(command.id, command.path, command.bytes, command.append === true, command.place);
      break;
    case "reset":
      reset();
      break;
    default:
      break;
  }
}

self.onmessage = (event) => {
  const command = event.data;
  queue = queue.then(() =>
    handle(command).catch((e) => post({ kind: "log", text: "worker error: " + errorText(e) })),
  );
};

// The Python engine: one Pyodide in this worker, handling the bridge's
// commands strictly one after another so that a run never overlaps another
// run, an install, a file write or a reset. Interruption bypasses the queue
// through the shared cells the bridge writes: Pyodide polls the byte and
// calls the SIGINT handler set here, which raises only in the run named.

import { base64ToBytes, errorText } from "./common.js";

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

function isStopped(number) {
  return number !== 0 && target !== null && Atomics.load(target, 0) === number;
}

function post(object) {
  self.postMessage(object);
}

async function ensure(base) {
  if (pyodide) return pyodide;
  if (loading) return loading;
  loading = (async () => {
    const { loadPyodide } = await import(base + "pyodide.mjs");
    const engine = await loadPyodide({ indexURL: base });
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
    engine.setStdout({ batched: (text) => post({ kind: "stdout", id: currentId, text: text + "\n" }) });
    engine.setStderr({ batched: (text) => post({ kind: "stderr", id: currentId, text: text + "\n" }) });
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

async function loadImported(engine, code, id) {
  const before = new Set(Object.keys(engine.loadedPackages));
  const report = (text) => post({ kind: "stderr", id, text: text + "\n" });
  await engine.loadPackagesFromImports(code, { messageCallback: () => {}, errorCallback: report, checkIntegrity: true });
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
  let engine;
  try {
    engine = await ensure(configBase);
  } catch (e) {
    post({ kind: "failed", errorMessage: "Couldn't load the runtime: " + errorText(e), errorKind: "execution" });
    return;
  }
  try {
    await engine.loadPackage(["numpy", "matplotlib"], { messageCallback: () => {}, errorCallback: () => {} });
    await engine.runPythonAsync("import matplotlib; matplotlib.use('AGG'); import matplotlib.pyplot, numpy");
    await persistCache(engine);
  } catch (e) {
    // Only a head start for the first run.
  }
  post({ kind: "ready" });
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
    const result = await engine.runPythonAsync(code, { globals: namespace });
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
    const text = errorText(e);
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

async function writeFile(id, path, data, append) {
  try {
    const engine = await ensure(configBase);
    const bytes = base64ToBytes(data);
    const slash = path.lastIndexOf("/");
    if (slash > 0) engine.FS.mkdirTree(path.slice(0, slash));
    // A large file comes as a first piece and pieces to append.
    engine.FS.writeFile(path, bytes, { flags: append ? "a" : "w" });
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
      await writeFile(command.id, command.path, command.data, command.append === true);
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

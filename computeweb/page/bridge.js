// The page side of the app's compute messages: the Python adapter drives a
// Pyodide worker, the R adapter drives webR from this thread. Messages reach
// the app through the web channel object named HANDLER, and the app calls
// window.lumivarkaComputeReceive with one message object.

import { base64ToBytes, errorText } from "./common.js";

const HANDLER = "%HANDLER%";
const PYODIDE_BASE = "%PYODIDE_BASE%";
const WEBR_BASE = "%WEBR_BASE%";
const PYWORKER = "%PYWORKER%";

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
const python = {
  worker: null,
  signal: null,
  target: null,
  runs: new Map(),
  lastRun: null,
  nextRun: 1,

  ensure() {
    if (this.worker) return;
    this.worker = new Worker(PYWORKER, { type: "module" });
    this.worker.onmessage = (event) => {
      const message = event.data;
      if ((message.kind === "result" || message.kind === "failed") && message.id) this.runs.delete(message.id);
      send({ language: "python", ...message });
    };
    this.worker.onerror = (event) =>
      send({ kind: "log", language: "python", text: "worker error: " + (event.message || String(event)) });
    try {
      this.signal = new Uint8Array(new SharedArrayBuffer(1));
      this.target = new Int32Array(new SharedArrayBuffer(4));
    } catch (e) {
      this.signal = null;
      this.target = null;
    }
    this.worker.postMessage({ cmd: "config", base: PYODIDE_BASE, signal: this.signal, target: this.target });
  },
  warmUp() {
    this.ensure();
    this.worker.postMessage({ cmd: "warmUp" });
  },
  run(id, code) {
    this.ensure();
    const number = this.nextRun++;
    this.runs.set(id, number);
    this.lastRun = id;
    this.worker.postMessage({ cmd: "run", id, code, number });
  },
  install(id, packages) {
    this.ensure();
    this.worker.postMessage({ cmd: "install", id, packages });
  },
  writeFile(id, path, data) {
    this.ensure();
    this.worker.postMessage({ cmd: "writeFile", id, path, data });
  },
  reset() {
    this.ensure();
    this.worker.postMessage({ cmd: "reset" });
  },
  stop(id) {
    const number = this.runs.get(id || this.lastRun);
    if (!this.signal || !number) return;
    Atomics.store(this.target, 0, number);
    Atomics.store(this.signal, 0, 2);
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
      await this.ensure();
      send({ kind: "ready", language: "r" });
    } catch (e) {
      send({ kind: "failed", language: "r", errorMessage: errorText(e), errorKind: "execution" });
    }
  },
  async run(id, code) {
    this.current = id;
    try {
      await this.ensure();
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
      await this.webR.installPackages(packages.map((p) => p.name), { quiet: true });
      send({ kind: "installed", language: "r", id, ok: true });
    } catch (e) {
      fail(id, errorText(e), "execution");
    }
  },
  async writeFile(id, path, data) {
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
      await this.webR.FS.writeFile(path, bytes);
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
      target.writeFile(message.id, message.path, message.data);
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

// What Yjs holds in memory for a history written by crdt_memory_bench --write: the history
// replayed, one transaction per edit, encoded as an update; then, in a process of its own,
// that update loaded into a new document, with process.memoryUsage() before and after
// (garbage collected both times). A development tool: never built, run or shipped by the
// product or CI.
//
// Run:   node --expose-gc memory.mjs <script.json>
// or, side by side with ours: python3 bench/compare_crdt_peers.py <release-build-dir> --only memory

import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { fileURLToPath } from "node:url";
import os from "node:os";
import path from "node:path";

const MiB = 1024 * 1024;

function usage() {
    globalThis.gc();
    const m = process.memoryUsage();
    return { rss: m.rss / MiB, held: (m.heapUsed + m.external + m.arrayBuffers) / MiB };
}

async function open(updatePath) {
    const Y = await import("yjs");
    const update = new Uint8Array(readFileSync(updatePath));
    const before = usage();
    const start = performance.now();
    const doc = new Y.Doc();
    Y.applyUpdate(doc, update);
    const characters = doc.getText("text").toString().length;
    const loadMs = performance.now() - start;
    const after = usage();
    console.log(JSON.stringify({ characters, heldMiB: after.held - before.held, rssMiB: after.rss - before.rss,
        peakMiB: after.rss, loadMs, ok: doc !== null }));
}

async function write(scriptPath) {
    const Y = await import("yjs");
    const { edits } = JSON.parse(readFileSync(scriptPath, "utf8"));
    const doc = new Y.Doc();
    const text = doc.getText("text");
    for (const [position, deleted, inserted] of edits) {
        doc.transact(() => {
            if (deleted > 0) text.delete(position, deleted);
            if (inserted.length > 0) text.insert(position, inserted);
        });
    }
    const dir = mkdtempSync(path.join(os.tmpdir(), "yjs-memory-"));
    const updatePath = path.join(dir, "update.bin");
    writeFileSync(updatePath, Y.encodeStateAsUpdate(doc));
    const child = spawnSync(process.execPath, ["--expose-gc", fileURLToPath(import.meta.url), "--open", updatePath],
        { encoding: "utf8" });
    rmSync(dir, { recursive: true, force: true });
    if (child.status !== 0) {
        process.stderr.write(child.stderr);
        process.exit(1);
    }
    process.stdout.write(child.stdout);
}

const args = process.argv.slice(2);
if (args[0] === "--open") await open(args[1]);
else await write(args[0]);

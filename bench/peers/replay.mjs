// Replays the editing traces with two JavaScript CRDT libraries, for comparison with
// our own replay (bench/tools/CrdtTraceReplay.cpp). A development tool: never built, run or
// shipped by the product or CI.
//
// Run:   cd bench/peers && npm install && node --expose-gc replay.mjs [dataDir] [reps]
// or, side by side with ours: python3 bench/compare_crdt_peers.py <release-build-dir>
// dataDir defaults to $LUMIVARKA_BENCH_DATA or ../../../shared/bench-data; reps (default 3)
// is the number of replays per configuration, of which the fastest is reported.
// Each (library, trace, mode) runs in its own child process so that its peak resident
// memory is its own. Modes: "one change" applies every edit inside one change/transaction;
// "per txn" makes one change/transaction for each transaction of the trace.
// With --persist-child, one child measures saving, loading and merging instead (see
// persistChild below); compare_crdt_peers.py runs those beside bench/tools/CrdtSaveBench.cpp.

import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const traces = ["automerge-paper", "seph-blog1"];
const libraries = ["yjs", "automerge"];
const modes = ["one", "txn"];

function loadTrace(dataDir, name) {
    const file = path.join(dataDir, `${name}.json.gz`);
    return JSON.parse(gunzipSync(readFileSync(file)).toString("utf8"));
}

function rssMiB() {
    return process.memoryUsage().rss / (1024 * 1024);
}

async function replayYjs(trace, mode) {
    const Y = await import("yjs");
    const doc = new Y.Doc();
    const text = doc.getText("text");
    const start = performance.now();
    const apply = (patches) => {
        for (const [pos, del, ins] of patches) {
            if (del > 0) text.delete(pos, del);
            if (ins.length > 0) text.insert(pos, ins);
        }
    };
    if (mode === "one") {
        doc.transact(() => {
            for (const txn of trace.txns) apply(txn.patches);
        });
    } else {
        for (const txn of trace.txns) doc.transact(() => apply(txn.patches));
    }
    const ms = performance.now() - start;
    return { ms, text: text.toString(), keep: doc };
}

async function replayAutomerge(trace, mode) {
    const A = await import("@automerge/automerge");
    let doc = A.change(A.init(), (d) => {
        d.text = "";
    });
    const start = performance.now();
    const apply = (d, patches) => {
        for (const [pos, del, ins] of patches) A.splice(d, ["text"], pos, del, ins);
    };
    if (mode === "one") {
        doc = A.change(doc, (d) => {
            for (const txn of trace.txns) apply(d, txn.patches);
        });
    } else {
        for (const txn of trace.txns) doc = A.change(doc, (d) => apply(d, txn.patches));
    }
    A.getHeads(doc);
    const ms = performance.now() - start;
    return { ms, text: doc.text, keep: doc };
}

// Save, load and merge, as crdt_save_bench measures them for our library: the trace's
// document saved whole; the saved bytes loaded until the text can be read; two copies of
// the loaded document with 1,000 edits each (one change per edit, every tenth a backspace),
// one merged into the other. The fastest of `reps` runs of each.
function typeConcurrently(edit, position, letter) {
    for (let i = 0; i < 1000; ++i) {
        if (i % 10 === 9) edit(--position, 1, "");
        else edit(position++, 0, letter);
    }
}

async function persistYjs(trace, mode, reps) {
    const Y = await import("yjs");
    const doc = (await replayYjs(trace, mode)).keep;
    if (trace.prefixOnly) return { bytes: Y.encodeStateAsUpdate(doc).length, save: 0, load: 0, merge: 0, ok: true };
    const best = { save: Infinity, load: Infinity, merge: Infinity };
    let saved;
    for (let i = 0; i < reps; ++i) {
        const start = performance.now();
        saved = Y.encodeStateAsUpdate(doc);
        best.save = Math.min(best.save, performance.now() - start);
    }
    let ok = true;
    for (let i = 0; i < reps; ++i) {
        const start = performance.now();
        const loaded = new Y.Doc();
        Y.applyUpdate(loaded, saved);
        const text = loaded.getText("text").toString();
        best.load = Math.min(best.load, performance.now() - start);
        ok = ok && text === trace.endContent;
    }
    const copy = () => {
        const d = new Y.Doc();
        Y.applyUpdate(d, saved);
        return d;
    };
    const length = trace.endContent.length;
    const typed = (letter, position) => {
        const d = copy();
        const text = d.getText("text");
        typeConcurrently((pos, del, ins) => d.transact(() => {
            if (del > 0) text.delete(pos, del);
            if (ins.length > 0) text.insert(pos, ins);
        }), position, letter);
        return d;
    };
    const left = typed("l", Math.floor(length / 4));
    const right = typed("r", Math.floor((3 * length) / 4));
    const leftState = Y.encodeStateAsUpdate(left);
    for (let i = 0; i < reps; ++i) {
        const target = new Y.Doc();
        Y.applyUpdate(target, leftState);
        const start = performance.now();
        Y.applyUpdate(target, Y.encodeStateAsUpdate(right, Y.encodeStateVector(target)));
        best.merge = Math.min(best.merge, performance.now() - start);
        ok = ok && target.getText("text").length === length + 1600;
    }
    return { bytes: saved.length, ...best, ok };
}

async function persistAutomerge(trace, mode, reps) {
    const A = await import("@automerge/automerge");
    const doc = (await replayAutomerge(trace, mode)).keep;
    if (trace.prefixOnly) return { bytes: A.save(doc).length, save: 0, load: 0, merge: 0, ok: true };
    const best = { save: Infinity, load: Infinity, merge: Infinity };
    let saved;
    for (let i = 0; i < reps; ++i) {
        const start = performance.now();
        saved = A.save(doc);
        best.save = Math.min(best.save, performance.now() - start);
    }
    let ok = true;
    let base;
    for (let i = 0; i < reps; ++i) {
        const start = performance.now();
        base = A.load(saved);
        const text = base.text;
        best.load = Math.min(best.load, performance.now() - start);
        ok = ok && text === trace.endContent;
    }
    const length = trace.endContent.length;
    const typed = (letter, position) => {
        let d = A.clone(base);
        typeConcurrently((pos, del, ins) => {
            d = A.change(d, (x) => A.splice(x, ["text"], pos, del, ins));
        }, position, letter);
        return d;
    };
    const left = typed("l", Math.floor(length / 4));
    const right = typed("r", Math.floor((3 * length) / 4));
    for (let i = 0; i < reps; ++i) {
        const target = A.clone(left);
        const start = performance.now();
        const merged = A.merge(target, right);
        const text = merged.text;
        best.merge = Math.min(best.merge, performance.now() - start);
        ok = ok && text.length === length + 1600;
    }
    return { bytes: saved.length, ...best, ok };
}

// With a prefix below 100 (percent of the trace's transactions) only the save's size is taken.
async function persistChild(dataDir, library, traceName, mode, reps, prefix) {
    const trace = loadTrace(dataDir, traceName);
    if (prefix < 100) {
        trace.txns = trace.txns.slice(0, Math.max(1, Math.floor((trace.txns.length * prefix) / 100)));
        trace.prefixOnly = true;
    }
    const r = library === "yjs" ? await persistYjs(trace, mode, reps) : await persistAutomerge(trace, mode, reps);
    console.log(JSON.stringify({ library, trace: traceName, mode, bytes: r.bytes, saveMs: r.save, loadMs: r.load,
        mergeMs: r.merge, prefix, ok: r.ok }));
}

async function child(dataDir, library, traceName, mode, reps) {
    const trace = loadTrace(dataDir, traceName);
    if (global.gc) global.gc();
    const baseline = rssMiB();
    let best = Infinity;
    let ok = true;
    for (let i = 0; i < reps; ++i) {
        const r = library === "yjs" ? await replayYjs(trace, mode) : await replayAutomerge(trace, mode);
        best = Math.min(best, r.ms);
        ok = ok && r.text === trace.endContent;
        if (global.gc) global.gc();
    }
    const peak = process.resourceUsage().maxRSS / 1024;
    console.log(JSON.stringify({ library, trace: traceName, mode, ms: best, ok, peakMiB: peak, baselineMiB: baseline }));
}

async function main() {
    const args = process.argv.slice(2);
    if (args[0] === "--child") {
        await child(args[1], args[2], args[3], args[4], Number(args[5]));
        return;
    }
    if (args[0] === "--persist-child") {
        await persistChild(args[1], args[2], args[3], args[4], Number(args[5]), Number(args[6] ?? 100));
        return;
    }
    const dataDir = args[0] ?? process.env.LUMIVARKA_BENCH_DATA ?? path.join(here, "../../../shared/bench-data");
    const reps = Number(args[1] ?? 3);
    console.log("library    trace            mode  apply ms   peak RSS MiB  (RSS before apply)  exact text");
    for (const traceName of traces) {
        for (const library of libraries) {
            for (const mode of modes) {
                const run = spawnSync(process.execPath,
                    ["--expose-gc", fileURLToPath(import.meta.url), "--child", dataDir, library, traceName, mode, String(reps)],
                    { encoding: "utf8", maxBuffer: 1 << 24 });
                if (run.status !== 0) {
                    console.log(`${library} ${traceName} ${mode}: failed\n${run.stderr}`);
                    continue;
                }
                const r = JSON.parse(run.stdout.trim().split("\n").pop());
                console.log(`${r.library.padEnd(10)} ${r.trace.padEnd(16)} ${r.mode.padEnd(5)} ${r.ms.toFixed(1).padStart(9)}` +
                    `  ${r.peakMiB.toFixed(1).padStart(12)}  (${r.baselineMiB.toFixed(1)})${" ".repeat(12)}${r.ok ? "yes" : "NO"}`);
            }
        }
    }
}

await main();

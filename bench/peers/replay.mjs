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

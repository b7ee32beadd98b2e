// Replays a history of several authors (written by crdt_authors_bench --script) with one of
// the two JavaScript CRDT libraries, for comparison with our own replay of the same history.
// A development tool: never built, run or shipped by the product or CI.
//
// Run:   node --expose-gc authors.mjs <script.json> yjs|automerge [reps]
// or, side by side with ours: python3 bench/compare_crdt_peers.py <release-build-dir> --only authors
//
// Events: [0, author, position, deleted, "inserted"] an edit, one change/transaction each;
// [1, author] the author hands what it made since its last hand-off to every other author
// (its own changes only: what it took from the others was handed to everyone already);
// [2, author] the author applies everything handed to it. Printed as one JSON line with the
// fields crdt_authors_bench prints: hand-off time per change around 1k, 10k and 100k changes
// (Automerge: the last local change, or the changes since the heads it last handed on and
// those each other author had when handing on what it last took from them, as ours; Yjs
// hands each update out from its update event, inside the edit, so it has none), replay
// time (also as processor time), and save size and time, load and merge into an empty
// document of the final text.

import { readFileSync } from "node:fs";

const [scriptPath, library, repsArg] = process.argv.slice(2);
const reps = Number(repsArg ?? 3);
const script = JSON.parse(readFileSync(scriptPath, "utf8"));
const authors = script.authors;
const events = script.events;

function handOffAt(handOffMs, handedOn, mark, made) {
    if (mark > made) return -1;
    let ms = 0;
    let count = 0;
    for (let i = Math.max(0, mark - 500); i <= mark; ++i) {
        ms += handOffMs[i] ?? 0;
        count += handedOn[i] ?? 0;
    }
    return count === 0 ? -1 : (ms * 1000) / count;
}

// Processor time (every thread of the process), which a loaded machine's waiting leaves out.
function cpuMs(usage) {
    return (usage.user + usage.system) / 1000;
}

function best(reps, run) {
    let fastest = Infinity;
    let value;
    for (let i = 0; i < reps; ++i) {
        const start = performance.now();
        value = run();
        fastest = Math.min(fastest, performance.now() - start);
    }
    return { ms: fastest, value };
}

async function yjs() {
    const Y = await import("yjs");
    const first = new Y.Doc();
    first.getText("text").insert(0, "\n".repeat(authors - 1));
    const base = Y.encodeStateAsUpdate(first);
    const people = [];
    for (let a = 0; a < authors; ++a) {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, base, "remote");
        const person = { doc, text: doc.getText("text"), pending: [], inbox: [] };
        doc.on("update", (update, origin) => {
            if (origin !== "remote") person.pending.push(update);
        });
        people.push(person);
    }
    let made = 0;
    const start = performance.now();
    const cpuStart = process.cpuUsage();
    for (const e of events) {
        const person = people[e[1]];
        if (e[0] === 0) {
            person.doc.transact(() => {
                if (e[3] > 0) person.text.delete(e[2], e[3]);
                if (e[4].length > 0) person.text.insert(e[2], e[4]);
            });
            ++made;
        } else if (e[0] === 1) {
            const batch = person.pending;
            person.pending = [];
            for (const other of people) if (other !== person) other.inbox.push(batch);
        } else {
            for (const batch of person.inbox) for (const update of batch) Y.applyUpdate(person.doc, update, "remote");
            person.inbox = [];
        }
    }
    const replayMs = performance.now() - start;
    const replayCpuMs = cpuMs(process.cpuUsage(cpuStart));
    const final = people[0].text.toString();
    let ok = people.every((p) => p.text.toString() === final);
    const save = best(reps, () => Y.encodeStateAsUpdate(people[0].doc));
    const load = best(reps, () => {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, save.value);
        return doc.getText("text").toString();
    });
    ok = ok && load.value === final;
    const merge = best(reps, () => {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, Y.encodeStateAsUpdate(people[0].doc));
        return doc.getText("text").toString();
    });
    ok = ok && merge.value === final;
    return { handOff: [-1, -1, -1], made, replayMs, replayCpuMs, bytes: save.value.length, saveMs: save.ms, loadMs: load.ms,
        mergeMs: merge.ms, ok };
}

async function automerge() {
    const A = await import("@automerge/automerge");
    const first = A.change(A.init(), (d) => {
        d.text = "\n".repeat(authors - 1);
    });
    const base = A.save(first);
    const people = [];
    for (let a = 0; a < authors; ++a) {
        const doc = A.load(base);
        people.push({ doc, sent: A.getHeads(doc), received: new Map(), unsent: 0, inbox: [] });
    }
    const handOffMs = [];
    const handedOn = [];
    let made = 0;
    const start = performance.now();
    const cpuStart = process.cpuUsage();
    for (const e of events) {
        const person = people[e[1]];
        if (e[0] === 0) {
            person.doc = A.change(person.doc, (d) => A.splice(d, ["text"], e[2], e[3], e[4]));
            ++person.unsent;
            ++made;
        } else if (e[0] === 1) {
            const taken = performance.now();
            const since = [...new Set([...person.sent, ...[...person.received.values()].flat()])];
            const changes = person.unsent === 1 ? [A.getLastLocalChange(person.doc)]
                : A.getChangesSince(person.doc, since);
            person.sent = A.getHeads(person.doc);
            const batch = { from: e[1], changes, heads: person.sent };
            person.unsent = 0;
            handOffMs[made] = (handOffMs[made] ?? 0) + performance.now() - taken;
            handedOn[made] = (handedOn[made] ?? 0) + changes.length;
            for (const other of people) if (other !== person) other.inbox.push(batch);
        } else {
            for (const batch of person.inbox) {
                [person.doc] = A.applyChanges(person.doc, batch.changes);
                person.received.set(batch.from, batch.heads);
            }
            person.inbox = [];
        }
    }
    const replayMs = performance.now() - start;
    const replayCpuMs = cpuMs(process.cpuUsage(cpuStart));
    const final = people[0].doc.text;
    let ok = people.every((p) => p.doc.text === final);
    const save = best(reps, () => A.save(people[0].doc));
    const load = best(reps, () => A.load(save.value).text);
    ok = ok && load.value === final;
    const merge = best(reps, () => A.merge(A.init(), people[0].doc).text);
    ok = ok && merge.value === final;
    return {
        handOff: [1000, 10000, 100000].map((mark) => handOffAt(handOffMs, handedOn, mark, made)),
        made, replayMs, replayCpuMs, bytes: save.value.length, saveMs: save.ms, loadMs: load.ms, mergeMs: merge.ms, ok,
    };
}

const r = library === "yjs" ? await yjs() : await automerge();
console.log(JSON.stringify({
    library, authors, changes: r.made, handOffUs1k: r.handOff[0], handOffUs10k: r.handOff[1],
    handOffUs100k: r.handOff[2], replayMs: r.replayMs, replayCpuMs: r.replayCpuMs, bytes: r.bytes, saveMs: r.saveMs, loadMs: r.loadMs,
    mergeMs: r.mergeMs, ok: r.ok,
}));

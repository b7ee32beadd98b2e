#!/usr/bin/env python3
"""Replays the editing traces with our CRDT and with two JavaScript CRDT libraries, side by
side on this machine, and prints apply time and peak memory of each; then saves, loads and
merges each trace's document with each library and prints save size and times.

    python3 bench/compare_crdt_peers.py <build-dir> [--reps N] [--persist-reps N] [--data DIR]
                                        [--only replay|persist|prefix|authors|memory] [--authors 2,3,8]
                                        [--intervals 1,10,100] [--changes T]
                                        [--automerge-changes T] [--authors-rounds N]

<build-dir> is a Release build holding bench/crdt_trace_replay, bench/crdt_save_bench,
bench/crdt_authors_bench, bench/crdt_memory_bench and bench/paper_memory_bench.
The peers need `npm install` in bench/peers first; they are development tools, never part
of the product. Every (library, trace, mode) runs in a process of its own; the fastest of N
runs counts (JavaScript's compiler warms up over the first few), and peak memory is that
process's maximum resident set (the line "before" is what the process held before
replaying: runtime and loaded trace).

Persistence: the trace's document saved whole (size, time); that save loaded until its text
can be read; two copies of the loaded document with 1,000 edits each, one change per edit,
one merged into the other (Yjs: the update since the target's state vector, encoded and
applied). Automerge's load of a one-change-per-transaction history takes seconds, so it
runs at most 3 times.

Authors: for each author count and hand-off interval, crdt_authors_bench generates a
history of several authors typing at once (see bench/tools/CrdtAuthorsBench.cpp), replays it
and writes it out; the peers replay the same history (bench/peers/authors.mjs). Printed:
hand-off time per change around 1k, 10k and 100k changes, replay time, save size and time,
load time and merge into an empty document, per library, with our speed-up. A history is
replayed once per process: with --authors-rounds N each side runs N processes, alternating,
and the round whose replay took the least processor time counts.

Memory: crdt_memory_bench writes a history of a long text (200,000 words in 100,000 changes)
and opens it in a process of its own; Yjs loads the same history as an update
(bench/peers/memory.mjs). paper_memory_bench saves the same history as a paper package and
opens it in the program's window, in a process of its own, and a bare QTextDocument of the
text in another. Printed: what the load added to the process's memory, ours also
after the first edit has replayed the history (the loaded changes left in the save) and after
a save has brought the changes back, and after two more edits, the changes since that save and a
save again (resaved); and the time our load, first edit, second edit and saves took (Yjs: the
load). For the paper: the process's resident memory and peak, the heap the
opening added, split into the CRDT store and the editor, against the bare document and Yjs.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
TRACES = ["automerge-paper", "seph-blog1"]
MODES = {"one": "all edits in one change", "txn": "one change per transaction"}


def run(command, env):
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{done.stderr}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--persist-reps", type=int, default=15)
    parser.add_argument("--persist-traces", default=",".join(TRACES))
    parser.add_argument("--only", choices=["replay", "persist", "prefix", "authors", "memory"])
    parser.add_argument("--words", type=int, default=200000)
    parser.add_argument("--memory-changes", type=int, default=100000)
    parser.add_argument("--prefixes", default="25,50,75,100")
    parser.add_argument("--authors", default="2,3,8")
    parser.add_argument("--intervals", default="1,10,100")
    parser.add_argument("--changes", type=int, default=100000)
    parser.add_argument("--automerge-changes", type=int, default=3000)
    parser.add_argument("--authors-reps", type=int, default=3)
    parser.add_argument("--authors-rounds", type=int, default=1)
    parser.add_argument("--data", default=os.environ.get("LUMIVARKA_BENCH_DATA", str(HERE.parent.parent / "shared" / "bench-data")))
    args = parser.parse_args()
    env = dict(os.environ, LUMIVARKA_BENCH_DATA=args.data)
    ours = pathlib.Path(args.build_dir) / "bench" / "crdt_trace_replay"
    peers = HERE / "peers" / "replay.mjs"

    if args.only in (None, "replay"):
        compare_replay(args, env, ours, peers)
    if args.only in (None, "persist"):
        compare_persistence(args, env, pathlib.Path(args.build_dir) / "bench" / "crdt_save_bench", peers)
    if args.only in (None, "prefix"):
        compare_prefixes(args, env, pathlib.Path(args.build_dir) / "bench" / "crdt_save_bench", peers)
    if args.only in (None, "memory"):
        compare_memory(args, env, pathlib.Path(args.build_dir) / "bench" / "crdt_memory_bench",
                       pathlib.Path(args.build_dir) / "bench" / "paper_memory_bench", HERE / "peers" / "memory.mjs")
    if args.only in (None, "authors"):
        compare_authors(args, env, pathlib.Path(args.build_dir) / "bench" / "crdt_authors_bench",
                        HERE / "peers" / "authors.mjs")


def compare_memory(args, env, ours, paper_bench, peers):
    with tempfile.TemporaryDirectory() as scratch:
        save = str(pathlib.Path(scratch) / "paper.crdt")
        script = str(pathlib.Path(scratch) / "edits.json")
        history = ["--words", str(args.words), "--changes", str(args.memory_changes)]
        made = run([str(ours), "--write", save, script] + history, env)
        base = run([str(ours), "--open", save], env)
        # The same history in a paper package, opened in its window.
        package = str(pathlib.Path(scratch) / "Paper.lumivarka")
        paper_script = str(pathlib.Path(scratch) / "paper-edits.json")
        paper_made = run([str(paper_bench), "--write", package, paper_script] + history, env)
        same_history = pathlib.Path(script).read_bytes() == pathlib.Path(paper_script).read_bytes()
        paper = run([str(paper_bench), "--open", package], env)
        bare = run([str(paper_bench), "--bare", package], env)
        # Last: the typing changes the paper (no autosave comes before the process ends).
        typed = run([str(paper_bench), "--open", package, "--typed"], env)
        yjs = run(["node", "--expose-gc", "--max-old-space-size=8192", str(peers), script], env)
    print(f"\nmemory of a text of {args.words} words typed in {made['changes']} changes "
          f"({made['characters']} characters; our save {made['bytes']} bytes)")
    def per_char(mib):
        return f"{mib * 1024 * 1024 / max(made['characters'], 1):7.1f}"

    print(f"{'library':10} {'':9} {'resident MiB':>12} {'B/char':>7} {'held MiB':>9} {'B/char':>7} {'peak MiB':>9} "
          f"{'exact':>6}")
    ours_ok = 'yes' if base['ok'] and base['characters'] == made['characters'] else 'NO'
    for stage, resident, held in [("shown", base['shownMiB'], base['shownHeldMiB']),
                                  ("edited", base['replayedMiB'], base['replayedHeldMiB']),
                                  ("saved", base['savedMiB'], base['savedHeldMiB']),
                                  ("resaved", base['resavedMiB'], base['resavedHeldMiB'])]:
        print(f"{'lumivarka':10} {stage:9} {resident:12.1f} {per_char(resident)} {held:9.1f} {per_char(held)} "
              f"{base['peakMiB']:9.1f} {ours_ok:>6}")
    print(f"{'yjs':10} {'loaded':9} {yjs['rssMiB']:12.1f} {per_char(yjs['rssMiB'])} {yjs['heldMiB']:9.1f} "
          f"{per_char(yjs['heldMiB'])} {yjs['peakMiB']:9.1f} "
          f"{'yes' if yjs['ok'] and yjs['characters'] == made['characters'] else 'NO':>6}")
    print(f"times: our load {base['loadMs']:.1f} ms, first edit {base['firstEditMs']:.1f} ms, second edit "
          f"{base['secondEditMs']:.3f} ms, save {base['saveMs']:.1f} ms, then after an edit the changes since "
          f"{base['incrementalMs']:.2f} ms, after another a save {base['resaveMs']:.1f} ms; "
          f"Yjs load {yjs['loadMs']:.1f} ms")
    print("shown: ours once the load can show the text; edited: once the first edit has replayed the history, its "
          "changes left in the save; saved: once a save has brought them back (and put them back in what it "
          "wrote); resaved: once an edit, the changes since, another edit and a save again have followed; "
          "resident: what the step added to the process's resident memory; held: what the allocator has handed out "
          "and not had back (Yjs: heap, external and array buffers, garbage collected); B/char: per character of "
          "the text; peak: the whole process's resident maximum")

    exact = all([same_history, paper["sameText"], paper["unchanged"], paper["changes"] == paper_made["changes"],
                 paper["characters"] == made["characters"], bare["ok"]])
    print(f"\nthe same history in a paper package ({paper_made['bytes']} bytes of history), opened in its window "
          f"({'exact' if exact else 'NOT EXACT'}: store text, manuscript and history as written)")
    print(f"{'process':22} {'baseline':>9} {'+resident':>9} {'peak MiB':>9} {'+held':>7} {'store':>7} {'history':>7} "
          f"{'editor':>7} {'fixed':>7} {'grows':>7} {'window':>7} {'text':>7}")
    for name, r in [("window opening it", paper), ("after a word typed", typed)]:
        print(f"{name:22} {r['baselineMiB']:9.1f} {r['residentMiB']:9.1f} {r['peakMiB']:9.1f} {r['heldMiB']:7.1f} "
              f"{r['storeMiB']:7.1f} {r['historyMiB']:7.1f} {r['editorMiB']:7.1f} {r['fixedMiB']:7.1f} "
              f"{r['editorMiB'] - r['fixedMiB']:7.1f} "
              f"{r['windowMiB']:7.1f} {r['textMiB']:7.1f}")
    print(f"{'bare QTextDocument':22} {bare['baselineMiB']:9.1f} {bare['residentMiB']:9.1f} {bare['peakMiB']:9.1f} "
          f"{bare['heldMiB']:7.1f}")
    bare_held = max(bare["heldMiB"], 1e-9)
    grows_ratio = (paper["editorMiB"] - paper["fixedMiB"]) / bare_held
    store_ratio = paper["storeMiB"] / max(yjs["heldMiB"], 1e-9)
    print(f"editor without the fixed cost of a window over the bare document: {grows_ratio:.2f} "
          f"(at most 1.5: {'yes' if grows_ratio <= 1.5 else 'NO'}); with it: {paper['editorMiB'] / bare_held:.2f}; "
          f"after a word typed: {(typed['editorMiB'] - typed['fixedMiB']) / bare_held:.2f} without it, "
          f"{typed['editorMiB'] / bare_held:.2f} with it")
    print(f"store over Yjs loaded: {store_ratio:.2f} of held, {paper['storeMiB'] / max(yjs['rssMiB'], 1e-9):.2f} of "
          f"resident (at most 1: {'yes' if store_ratio <= 1 else 'NO'})")
    rest = paper["editorMiB"] - paper["windowMiB"] - paper["textMiB"]
    print(f"editor without the window's pixels and the paper's Markdown text over the bare document: "
          f"{rest / bare_held:.2f}")
    print("baseline: the process's resident memory before the opening (fonts and the theme warmed by a short paper "
          "opened and closed); +resident, +held: what the opening added, laid out, painted and settled; store: the "
          "heap the paper's CRDT store gave back when released and the history blob it keeps as the base of its "
          "saves, which the save copy shares (history: that blob's size); editor: the rest of +held (the Markdown "
          "text, the save copy without the history's bytes, the window, editor, layout and sidebars), of which window is the "
          "window's pixels and text the paper's Markdown text as allocated; fixed: what the same split gives as the "
          "editor's part for a paper of one paragraph opened in the same process, a cost of any window (its pixels, "
          "toolbars, sidebars) and not of the paper's length; grows: editor less fixed, what grows with the paper; "
          "after a word typed: the same opening with a word typed into the middle of the text and the writes "
          "settled (the first edit replays the history into the store); bare: a QTextDocument of the text at the "
          "column width, laid out, in a process of its own")


def fastest_replay(kept, result):
    """The result of the round whose replay took the least processor time."""
    return result if kept is None or result["replayCpuMs"] < kept["replayCpuMs"] else kept


def compare_authors(args, env, ours, peers):
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for authors in [int(a) for a in args.authors.split(",")]:
            for interval in [int(k) for k in args.intervals.split(",")]:
                results = {}
                # Automerge takes minutes for histories of 10,000 changes and more, so it gets a
                # shorter history of its own, which we replay too.
                for changes, peer in [(args.changes, "yjs"), (args.automerge_changes, "automerge")]:
                    script = str(pathlib.Path(scratch) / f"authors-{authors}-{interval}-{changes}.json")
                    base = peer_result = None
                    # A history is replayed once per process; on a loaded machine one replay swings
                    # widely, so each side may run several rounds, alternating, and keep its fastest.
                    for _ in range(max(1, args.authors_rounds)):
                        base = fastest_replay(base, run([str(ours), "--authors", str(authors), "--interval",
                                                         str(interval), "--changes", str(changes), "--reps",
                                                         str(args.authors_reps), "--script", script], env))
                        peer_result = fastest_replay(peer_result, run(["node", "--expose-gc",
                                                                       "--max-old-space-size=8192", str(peers),
                                                                       script, peer, str(args.authors_reps)], env))
                    results[peer] = (base, peer_result)
                rows.append((authors, interval, results))

    def us(value):
        return f"{value:7.2f}" if value >= 0 else f"{'-':>7}"

    print(f"\n{'authors':>7} {'every':>5} {'library':10} {'changes':>7} {'hand-off µs/change 1k':>21} "
          f"{'10k':>7} {'100k':>7} {'replay ms':>10} {'x':>6} {'cpu ms':>9} {'x':>6} {'save bytes':>10} {'size':>5} {'save ms':>8} "
          f"{'load ms':>8} {'x':>6} {'1st edit':>8} {'x':>6} {'merge ms':>9} {'x':>6} {'exact':>6}")
    for authors, interval, results in rows:
        for peer, (base, other) in results.items():
            for library, r in [("lumivarka", base), (peer, other)]:
                def ratio(key):
                    return "" if r is base else f"{r[key] / max(base[key], 1e-9):5.1f}x"
                size = "" if r is base else f"{r['bytes'] / base['bytes']:5.2f}"
                print(f"{authors:7d} {interval:5d} {library:10} {r['changes']:7d} {us(r['handOffUs1k']):>21} "
                      f"{us(r['handOffUs10k'])} {us(r['handOffUs100k'])} {r['replayMs']:10.1f} {ratio('replayMs'):>6} "
                      f"{r['replayCpuMs']:9.1f} {ratio('replayCpuMs'):>6} "
                      f"{r['bytes']:10d} {size:>5} {r['saveMs']:8.2f} {r['loadMs']:8.2f} {ratio('loadMs'):>6} "
                      f"{first_edit(r, base)} {r['mergeMs']:9.2f} {ratio('mergeMs'):>6} {'yes' if r['ok'] else 'NO':>6}")
    print("\nevery: changes an author makes before handing them on (1: each change; else on average)")
    print("1st edit: ours, the load up to a first edit made, which replays the history the load put off; "
          "x: the peer's load over it")
    print("x: the peer's time divided by ours on the same history; size: the peer's save over ours")
    print("merge: the final document merged into an empty one")
    print("cpu: the replay's processor time (the peer's: all of its threads), which a loaded machine's waiting "
          "leaves out")


def first_edit(r, base):
    """Our load up to a first edit, beside which a peer's load (which replays everything) is set."""
    if r is base:
        return f"{r['editMs']:8.2f} {'':>6}"
    return f"{'':>8} {r['loadMs'] / max(base['editMs'], 1e-9):5.1f}x"


def compare_persistence(args, env, ours, peers):
    rows = []
    for trace in args.persist_traces.split(","):
        for mode in MODES:
            results = {"lumivarka": run([str(ours), "--mode", mode, "--reps", str(args.persist_reps), trace], env)}
            for library in ["yjs", "automerge"]:
                reps = args.persist_reps if library == "yjs" or mode == "one" else min(args.persist_reps, 3)
                results[library] = run(["node", "--expose-gc", str(peers), "--persist-child", args.data, library, trace,
                                        mode, str(reps)], env)
            rows.append((trace, mode, results))

    print(f"\n{'trace':16} {'mode':4} {'library':10} {'save bytes':>10} {'size':>5} {'save ms':>8} {'load ms':>8} "
          f"{'x':>6} {'1st edit':>8} {'x':>6} {'merge ms':>9} {'exact':>6}")
    for trace, mode, results in rows:
        base = results["lumivarka"]
        for library, r in results.items():
            size = "" if r is base else f"{r['bytes'] / base['bytes']:5.2f}"
            load = "" if r is base else f"{r['loadMs'] / max(base['loadMs'], 1e-9):5.1f}x"
            print(f"{trace:16} {mode:4} {library:10} {r['bytes']:10d} {size:>5} {r['saveMs']:8.2f} {r['loadMs']:8.2f} "
                  f"{load:>6} {first_edit(r, base)} {r['mergeMs']:9.2f} {'yes' if r['ok'] else 'NO':>6}")
    print("\nsize: the peer's save over ours; x: the peer's load time over ours")
    print("1st edit: ours, the load up to a first edit made, which replays the history the load put off; "
          "x: the peer's load over it")
    print("merge: two forks of the loaded document with 1,000 concurrent edits each, one merged into the other")


def compare_prefixes(args, env, ours, peers):
    rows = []
    for trace in TRACES:
        for prefix in [int(p) for p in args.prefixes.split(",")]:
            results = {"lumivarka": run([str(ours), "--mode", "txn", "--reps", "1", "--prefix", str(prefix), trace], env)}
            for library in ["yjs", "automerge"]:
                results[library] = run(["node", "--expose-gc", str(peers), "--persist-child", args.data, library, trace,
                                        "txn", "1", str(prefix)], env)
            rows.append((trace, prefix, results))

    print(f"\n{'trace':16} {'prefix':>6} {'changes':>8} {'lumivarka':>10} {'yjs':>10} {'size':>5} {'automerge':>10} "
          f"{'size':>5} {'exact':>6}")
    for trace, prefix, results in rows:
        ours_r, yjs, am = results["lumivarka"], results["yjs"], results["automerge"]
        ok = all(r["ok"] for r in results.values())
        print(f"{trace:16} {prefix:5d}% {ours_r['changes']:8d} {ours_r['bytes']:10d} {yjs['bytes']:10d} "
              f"{yjs['bytes'] / ours_r['bytes']:5.2f} {am['bytes']:10d} {am['bytes'] / ours_r['bytes']:5.2f} "
              f"{'yes' if ok else 'NO':>6}")
    print("\nprefix: the trace's first transactions, one change per transaction; size: the peer's save over ours")


def compare_replay(args, env, ours, peers):
    rows = []
    for trace in TRACES:
        for mode in MODES:
            results = {"lumivarka": run([str(ours), "--mode", mode, "--reps", str(args.reps), trace], env)}
            for library in ["yjs", "automerge"]:
                results[library] = run(["node", "--expose-gc", str(peers), "--child", args.data, library, trace, mode,
                                        str(args.reps)], env)
            rows.append((trace, mode, results))

    print(f"{'trace':16} {'mode':4} {'library':10} {'apply ms':>10} {'+hashes':>8} {'peak MiB':>9} {'before':>7} "
          f"{'exact':>6} {'speed-up':>9} {'w/ hashes':>9}")
    for trace, mode, results in rows:
        base = results["lumivarka"]
        with_hashes = base["ms"] + base.get("headsMs", 0)
        for library, r in results.items():
            speedup = "" if library == "lumivarka" else f"{r['ms'] / base['ms']:8.1f}x"
            speedup_hashed = "" if library == "lumivarka" else f"{r['ms'] / with_hashes:8.1f}x"
            hashes = f"{r['headsMs']:8.1f}" if "headsMs" in r else f"{'':8}"
            print(f"{trace:16} {mode:4} {library:10} {r['ms']:10.1f} {hashes} {r['peakMiB']:9.1f} "
                  f"{r['baselineMiB']:7.1f} {'yes' if r['ok'] else 'NO':>6} {speedup:>9} {speedup_hashed:>9}")
    print("\nmodes: " + "; ".join(f"{m} = {d}" for m, d in MODES.items()))
    print("+hashes: our first heads() after the replay, which hashes the changes the replay committed")
    print("speed-up: the peer's apply time divided by ours, same trace and mode; w/ hashes: over ours +hashes")


if __name__ == "__main__":
    main()

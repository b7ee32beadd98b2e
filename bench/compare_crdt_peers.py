#!/usr/bin/env python3
"""Replays the editing traces with our CRDT and with two JavaScript CRDT libraries, side by
side on this machine, and prints apply time and peak memory of each; then saves, loads and
merges each trace's document with each library and prints save size and times.

    python3 bench/compare_crdt_peers.py <build-dir> [--reps N] [--persist-reps N] [--data DIR]
                                        [--only replay|persist]

<build-dir> is a Release build holding bench/crdt_trace_replay and bench/crdt_save_bench.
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
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys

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
    parser.add_argument("--persist-traces", default="automerge-paper")
    parser.add_argument("--only", choices=["replay", "persist"])
    parser.add_argument("--data", default=os.environ.get("LUMIVARKA_BENCH_DATA", str(HERE.parent.parent / "shared" / "bench-data")))
    args = parser.parse_args()
    env = dict(os.environ, LUMIVARKA_BENCH_DATA=args.data)
    ours = pathlib.Path(args.build_dir) / "bench" / "crdt_trace_replay"
    peers = HERE / "peers" / "replay.mjs"

    if args.only != "persist":
        compare_replay(args, env, ours, peers)
    if args.only != "replay":
        compare_persistence(args, env, pathlib.Path(args.build_dir) / "bench" / "crdt_save_bench", peers)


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

    print(f"\n{'trace':16} {'mode':4} {'library':10} {'save bytes':>10} {'save ms':>8} {'load ms':>8} "
          f"{'merge ms':>9} {'exact':>6}")
    for trace, mode, results in rows:
        for library, r in results.items():
            print(f"{trace:16} {mode:4} {library:10} {r['bytes']:10d} {r['saveMs']:8.2f} {r['loadMs']:8.2f} "
                  f"{r['mergeMs']:9.2f} {'yes' if r['ok'] else 'NO':>6}")
    print("\nmerge: two forks of the loaded document with 1,000 concurrent edits each, one merged into the other")


def compare_replay(args, env, ours, peers):
    rows = []
    for trace in TRACES:
        for mode in MODES:
            results = {"lumivarka": run([str(ours), "--mode", mode, "--reps", str(args.reps), trace], env)}
            for library in ["yjs", "automerge"]:
                results[library] = run(["node", "--expose-gc", str(peers), "--child", args.data, library, trace, mode,
                                        str(args.reps)], env)
            rows.append((trace, mode, results))

    print(f"{'trace':16} {'mode':4} {'library':10} {'apply ms':>10} {'peak MiB':>9} {'before':>7} {'exact':>6} {'speed-up':>9}")
    for trace, mode, results in rows:
        for library, r in results.items():
            speedup = "" if library == "lumivarka" else f"{r['ms'] / results['lumivarka']['ms']:8.1f}x"
            print(f"{trace:16} {mode:4} {library:10} {r['ms']:10.1f} {r['peakMiB']:9.1f} {r['baselineMiB']:7.1f} "
                  f"{'yes' if r['ok'] else 'NO':>6} {speedup:>9}")
    print("\nmodes: " + "; ".join(f"{m} = {d}" for m, d in MODES.items()))
    print("speed-up: the peer's apply time divided by ours, same trace and mode")


if __name__ == "__main__":
    main()

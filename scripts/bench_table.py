#!/usr/bin/env python3
"""Pairs each library benchmark with its baseline and prints the table.

Benchmarks are named <Operation>_Library/<size> and <Operation>_Baseline/<size>
(more baselines as <Operation>_Baseline<What>). Each figure is the median over
the repetitions of the library's time over the baseline's in the same
repetition; growth is the library's time at the largest size over the
smallest, beside the baseline's.
"""
import argparse
import json
import re
import statistics
import sys
from collections import defaultdict

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
BEGIN = "<!-- bench table begin -->"
END = "<!-- bench table end -->"


def load_runs(paths):
    """{(operation, side, size): {repetition: seconds}}"""
    runs = defaultdict(dict)
    for path in paths:
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # a program none of whose benchmarks was picked
        data = json.loads(text)
        for run in data["benchmarks"]:
            if run.get("run_type", "iteration") != "iteration":
                continue
            if run.get("error_occurred"):
                sys.exit(f"{run['name']}: {run.get('error_message')}")
            name = run.get("run_name", run["name"])
            match = re.fullmatch(r"(\w+?)_(Library|Baseline\w*)(?:/(\d+))?", name)
            if not match:
                continue
            operation, side, size = match.groups()
            seconds = run["real_time"] * UNITS[run["time_unit"]]
            runs[(operation, side, int(size) if size else None)][
                run.get("repetition_index", 0)] = seconds
    return runs


def median_ratio(library, baseline):
    ratios = [library[r] / baseline[r] for r in library if r in baseline]
    return statistics.median(ratios) if ratios else None


def human(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def times(factor):
    return f"{factor:.0f}" if factor >= 10 else f"{factor:.2g}"


def build_rows(runs):
    rows = []
    operations = sorted({(op, size) for op, side, size in runs if side == "Library"},
                        key=lambda k: (k[0], k[1] or 0))
    for operation, size in operations:
        library = runs[(operation, "Library", size)]
        for side in sorted(s for o, s, z in runs if o == operation and z == size
                           and s.startswith("Baseline")):
            baseline = runs[(operation, side, size)]
            label = operation if size is None else f"{operation}/{size}"
            if side != "Baseline":
                label += f" (vs {side[len('Baseline'):].lower()} baseline)"
            rows.append({
                "operation": label, "name": operation, "size": size, "baseline_kind": side,
                "library_s": statistics.median(library.values()),
                "baseline_s": statistics.median(baseline.values()),
                "ratio": median_ratio(library, baseline),
            })
    # Growth: largest size over smallest, per operation and baseline.
    by_operation = defaultdict(list)
    for row in rows:
        if row["size"] is not None:
            by_operation[(row["name"], row["baseline_kind"])].append(row)
    for group in by_operation.values():
        if len(group) < 2:
            continue
        group.sort(key=lambda r: r["size"])
        first, last = group[0], group[-1]
        growth = (f"{first['size']}->{last['size']}: x{times(last['library_s'] / first['library_s'])}"
                  f" (baseline x{times(last['baseline_s'] / first['baseline_s'])})")
        for row in group:
            row["growth"] = growth
    return rows


def table(rows, target):
    lines = [f"| operation ({target}) | library | baseline | ratio | growth with size |",
             "|---|---:|---:|---:|---|"]
    for row in rows:
        ratio = "n/a" if row["ratio"] is None else f"{row['ratio']:.2f}"
        lines.append(f"| {row['operation']} | {human(row['library_s'])} | "
                     f"{human(row['baseline_s'])} | {ratio} | {row.get('growth', '')} |")
    return "\n".join(lines)


def put_in_readme(text, target):
    with open("README.md") as f:
        readme = f.read()
    begin, end = f"{BEGIN[:-4]} {target} -->", f"{END[:-4]} {target} -->"
    if begin not in readme or end not in readme:
        sys.exit(f"README.md has no markers {begin} ... {end}")
    head, rest = readme.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open("README.md", "w") as f:
        f.write(f"{head}{begin}\n{text}\n{end}{tail}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", default="native")
    parser.add_argument("--json")
    parser.add_argument("--readme", action="store_true")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()
    runs = load_runs(args.results)
    rows = build_rows(runs)
    text = table(rows, args.target)
    print(text)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"target": args.target, "rows": rows}, f, indent=1)
    if args.readme:
        put_in_readme(text, args.target)


if __name__ == "__main__":
    main()

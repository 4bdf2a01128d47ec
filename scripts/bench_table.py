#!/usr/bin/env python3
"""Prints the comparison rows of Google Benchmark JSON outputs as one table, each row's median over the runs.

A benchmark gives rows through bench/BenchRow.h: counters r<i>_product, r<i>_anchor, r<i>_ratio, r<i>_goal
and a label "r<i>:work=...;anchor=...;unit=...[;ceiling]" joined by "|"."""
import json
import statistics
import sys
from collections import OrderedDict


def label_rows(label):
    rows = {}
    for chunk in label.split("|"):
        tag, _, rest = chunk.partition(":")
        fields = {}
        for part in rest.split(";"):
            key, equals, value = part.partition("=")
            fields[key] = value if equals else True
        rows[tag] = fields
    return rows


def collect(paths):
    rows = OrderedDict()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for bench in data.get("benchmarks", []):
            if bench.get("error_occurred") or "r0_ratio" not in bench:
                continue
            for tag, fields in label_rows(bench.get("label", "")).items():
                if f"{tag}_ratio" not in bench:
                    continue
                work = bench["name"] + (f" {fields['work']}" if fields.get("work") else "")
                entry = rows.setdefault(work, {"fields": fields, "runs": []})
                entry["runs"].append({k: bench[f"{tag}_{k}"] for k in ("product", "anchor", "ratio", "goal")})
    return rows


def main(paths):
    header = ("work", "anchor", "product", "ratio", "goal", "met")
    table = [header]
    met_count = 0
    rows = collect(paths)
    for work, entry in rows.items():
        runs = entry["runs"]
        fields = entry["fields"]
        unit = fields.get("unit", "")
        median = {k: statistics.median(r[k] for r in runs) for k in ("product", "anchor", "ratio")}
        goal = runs[0]["goal"]
        if fields.get("ceiling"):
            met = median["product"] <= goal
            goal_text = f"<= {goal:g} {unit}"
        else:
            met = median["ratio"] >= goal
            goal_text = f">= {goal:g}x"
        met_count += met
        table.append((work, f"{fields.get('anchor', '?')}: {median['anchor']:.4g} {unit}",
                      f"{median['product']:.4g} {unit}", f"{median['ratio']:.3g}x (median of {len(runs)})",
                      goal_text, "yes" if met else "NO"))
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for i, row in enumerate(table):
        print(" | ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)).rstrip())
        if i == 0:
            print("-+-".join("-" * w for w in widths))
    print(f"{met_count} of {len(rows)} goals met")


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Token F1 of our extracted text against the reference's, page by page, and the speed ratio.
Reads the two JSON outputs (ours, reference) named on the command line, and the corpus's
truth.json (each page's own article text) to score both against what a reader would keep."""

import json
import re
import statistics
import sys
from collections import Counter

ours, reference, truth = (json.load(open(path)) for path in sys.argv[1:4])


def tokens(text):
    return Counter(re.findall(r"\w+", text.lower()))


def f1(text, expected):
    got, want = tokens(text), tokens(expected)
    common = sum((got & want).values())
    if common == 0:
        return 0.0, 0.0, 0.0
    precision, recall = common / sum(got.values()), common / sum(want.values())
    return 2 * precision * recall / (precision + recall), precision, recall


rows = []
print("F1 vs Readability (P, R) | F1 vs truth: ours, Readability | page")
for name, expected in sorted(reference["texts"].items()):
    score, precision, recall = f1(ours["texts"].get(name, ""), expected)
    ours_truth = f1(ours["texts"].get(name, ""), truth[name])[0]
    reference_truth = f1(expected, truth[name])[0]
    rows.append((score, ours_truth, reference_truth))
    print(f"{score:6.3f} (P {precision:5.3f} R {recall:5.3f}) | {ours_truth:5.3f} {reference_truth:5.3f} | {name}")

f1s = [r[0] for r in rows]
ratio = ours["pages_per_second"] / reference["pages_per_second"]
cpu_ratio = ours["pages_per_cpu_second"] / reference["pages_per_cpu_second"]
print(f"pages: {len(rows)}")
print(f"| agent extraction | token F1 vs Readability: median {statistics.median(f1s):.3f}, "
      f"min {min(f1s):.3f}, pages below 0.90: {sum(f < 0.9 for f in f1s)} |")
print(f"| agent extraction | token F1 vs the pages' own text: ours median {statistics.median(r[1] for r in rows):.3f} "
      f"min {min(r[1] for r in rows):.3f}; Readability median {statistics.median(r[2] for r in rows):.3f} "
      f"min {min(r[2] for r in rows):.3f} |")
print(f"| agent extraction | pages/s: ours {ours['pages_per_second']:.0f}, Readability+jsdom "
      f"{reference['pages_per_second']:.1f}, ratio {ratio:.1f}x |")
print(f"| agent extraction | pages per CPU second: ours {ours['pages_per_cpu_second']:.0f}, "
      f"Readability+jsdom {reference['pages_per_cpu_second']:.1f}, ratio {cpu_ratio:.1f}x |")

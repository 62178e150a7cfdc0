"""Prints every benchmark as a ratio to the reference of its group. A label
"goal<=R" asks for a ratio of at most R; "goal<=+Mms" for a time at most M
milliseconds above the reference. A label "against=SUBJECT" measures the
benchmark against that subject of its group instead, and shows its ratio to the
reference as information. A label "at-most=V<unit>" asks for an absolute figure
of at most V in the benchmark's own unit (CPU ms/s, MB), shown beside the
ratio; a reference of 0 gives no ratio."""

import argparse
import json
import re

MILLISECONDS_PER = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def main(paths):
    rows = []
    for path in paths:
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # a binary none of whose benchmarks was selected
        data = json.loads(text)
        # Repeated benchmarks are compared by their medians.
        medians = {b["run_name"] for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
        groups = {}
        for b in data["benchmarks"]:
            name = b.get("run_name", b["name"])
            if name in medians and b.get("aggregate_name") != "median":
                continue
            if name not in medians and b.get("run_type") == "aggregate":
                continue
            group, subject = (name.split("/") + [""])[:2]
            groups.setdefault(group, {})[subject] = b
        for group, members in groups.items():
            reference = members.get("reference")
            for subject, b in members.items():
                if subject == "reference" or reference is None:
                    continue
                label = b.get("label", "")
                against = re.search(r"against=(\S+)", label)
                base = members.get(against.group(1)) if against else reference
                if base is None:
                    continue  # its yardstick was not selected
                ratio = b["real_time"] / base["real_time"] if base["real_time"] else float("nan")
                goal = re.search(r"goal<=([0-9.]+)", label)
                at_most = re.search(r"at-most=([0-9.]+)(\S*)", label)
                margin = re.search(r"goal<=\+([0-9.]+)ms", label)
                verdict = ""
                if at_most:
                    limit = float(at_most.group(1))
                    verdict = f"goal <= {limit:g} {at_most.group(2)}: " + ("met" if b["real_time"] <= limit else "MISSED")
                elif margin:
                    limit = float(margin.group(1))
                    excess = (b["real_time"] - base["real_time"]) * MILLISECONDS_PER[b["time_unit"]]
                    verdict = f"goal <= reference + {limit:g} ms: " + ("met" if excess <= limit else "MISSED")
                elif goal:
                    limit = float(goal.group(1))
                    verdict = f"goal <= {limit:g}: " + ("met" if ratio <= limit else "MISSED")
                if against:
                    to_reference = b["real_time"] / reference["real_time"]
                    verdict += f" (against {against.group(1)}; {to_reference:.2f} times the reference)"
                rows.append((group, subject, base["real_time"], b["real_time"], b["time_unit"], ratio, verdict))
    width = max((len(r[0]) + len(r[1]) + 1 for r in rows), default=10)
    print(f"{'benchmark':<{width}}  {'reference':>12}  {'subject':>12}  {'ratio':>7}  goal")
    for group, subject, ref, time, unit, ratio, verdict in rows:
        print(f"{group + '/' + subject:<{width}}  {ref:>10.1f}{unit:>2}  {time:>10.1f}{unit:>2}  {ratio:>7.2f}  {verdict}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("results", nargs="+", help="JSON files of Google Benchmark's form, as bench/run writes them")
    main(parser.parse_args().results)

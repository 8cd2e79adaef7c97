# Reads the JSON Lines reports of the shards of one suite and prints, for each test of the
# catalog (one name a line on standard input, the first word of vkt-run --list), the reports that
# ran it with the shard their start record gives and its verdict, then each report's closing
# suite record. A test found in no report reads "missing"; one of no catalog is listed at the end.
#   python3 shard_reports.py REPORT... < names
import json
import os
import socket
import sys

catalog = [line.split()[0] for line in sys.stdin if line.strip()]
runs = {}  # test name -> [(report, shard, host, verdict)]
suites = []
for path in sys.argv[1:]:
    report = os.path.basename(path)
    started = {}
    suite = None
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            record = json.loads(line)
            kind = record["type"]
            if kind == "start":
                started[record["test"]] = record
            elif kind == "summary":
                start = started.pop(record["test"])
                runs.setdefault(record["test"], []).append(
                    (report, start.get("shard"), start["host"], record["verdict"]))
            elif kind == "suite":
                suite = record
    for name in started:
        runs.setdefault(name, []).append((report, started[name].get("shard"), "", "no summary"))
    suites.append(f"{report}: " + (f"suite{' shard=' + suite['shard'] if 'shard' in suite else ''} tests={suite['tests']} "
                                   f"verdict={suite['verdict']} vktRunExitCode={suite['vktRunExitCode']}"
                                   if suite else "no suite record"))


def where(run):
    report, shard, host, verdict = run
    part = f"shard {shard}" if shard else "no shard"
    on = "" if host in ("", socket.gethostname()) else f" on {host}"
    return f"{report} {part}{on} {verdict}"


for name in catalog:
    print(f"{name}: " + (", ".join(where(run) for run in runs.pop(name)) if name in runs else "missing"))
for name, found in runs.items():
    print(f"{name} (not in the catalog): " + ", ".join(where(run) for run in found))
for line in suites:
    print(line)

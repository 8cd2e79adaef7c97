# Reads a JUnit XML report with junitparser, a reader CI systems' own tooling shares, and
# prints what it found: counts, testcase names, results and their messages, one per line; with
# --where also each testsuite's time stamp, host and properties.
import sys

from junitparser import JUnitXml

report = JUnitXml.fromfile(sys.argv[1])
where = sys.argv[2:] == ["--where"]
print(f"testsuites tests={report.tests} failures={report.failures} errors={report.errors} skipped={report.skipped}")
for suite in report:
    print(f"testsuite {suite.name} tests={suite.tests} failures={suite.failures} errors={suite.errors} "
          f"skipped={suite.skipped}")
    if where:
        print(f"  timestamp {suite.timestamp} hostname {suite.hostname}")
        for prop in suite.properties():
            print(f"  property {prop.name}={prop.value}")
    for case in suite:
        results = [f"{type(r).__name__.lower()}[{r.type}]: {r.message}" if r.type else
                   f"{type(r).__name__.lower()}: {r.message}" for r in case.result]
        print(f"  {case.classname} / {case.name}: {'; '.join(results) if results else 'passed'}")

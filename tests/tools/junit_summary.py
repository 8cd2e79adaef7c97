# Reads a JUnit XML report with junitparser, a reader CI systems' own tooling shares, and
# prints what it found: counts, testcase names, results and their messages, one per line.
import sys

from junitparser import JUnitXml

report = JUnitXml.fromfile(sys.argv[1])
print(f"testsuites tests={report.tests} failures={report.failures} errors={report.errors} skipped={report.skipped}")
for suite in report:
    print(f"testsuite {suite.name} tests={suite.tests} failures={suite.failures} errors={suite.errors} "
          f"skipped={suite.skipped}")
    for case in suite:
        results = [f"{type(r).__name__.lower()}[{r.type}]: {r.message}" if r.type else
                   f"{type(r).__name__.lower()}: {r.message}" for r in case.result]
        print(f"  {case.classname} / {case.name}: {'; '.join(results) if results else 'passed'}")

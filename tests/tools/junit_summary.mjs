// Reads a JUnit XML report with junit2json, a reader from the npm registry, and prints what it
// found in the form junit_summary.py prints, and each testsuite's time stamp and host.
// Usage: node junit_summary.mjs READER_FOLDER REPORT (READER_FOLDER holds node_modules/junit2json).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [readerFolder, report] = process.argv.slice(2);
const reader = createRequire(join(readerFolder, 'package.json')).resolve('junit2json');
const { parse } = await import(pathToFileURL(reader).href);

const suites = await parse(readFileSync(report, 'utf8'));
const counts = (tag) => ['tests', 'failures', 'errors', 'skipped'].map((name) => `${name}=${tag[name] ?? 0}`).join(' ');
console.log(`testsuites ${counts(suites)}`);
for (const suite of suites.testsuite ?? []) {
  console.log(`testsuite ${suite.name} ${counts(suite)}`);
  console.log(`  timestamp ${suite.timestamp} hostname ${suite.hostname}`);
  for (const property of suite.properties ?? []) console.log(`  property ${property.name}=${property.value}`);
  for (const testcase of suite.testcase ?? []) {
    const results = [
      ...(testcase.failure ?? []).map((r) => `failure[${r.type}]: ${r.message}`),
      ...(testcase.error ?? []).map((r) => `error[${r.type}]: ${r.message}`),
      ...(testcase.skipped ?? []).map((r) => `skipped: ${r.message}`),
    ];
    console.log(`  ${testcase.classname} / ${testcase.name}: ${results.length ? results.join('; ') : 'passed'}`);
  }
}

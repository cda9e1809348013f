// Sums up the suites' reports into one closing line: "N passed, N failed".
const fs = require('fs');
const path = require('path');

const dir = process.argv[2] || 'build/test-results';
let passed = 0;
let failed = 0;
let skipped = 0;

const junit = path.join(dir, 'ctest.xml');
if (fs.existsSync(junit)) {
  const xml = fs.readFileSync(junit, 'utf8');
  const m = xml.match(/<testsuite[^>]*>/);
  if (m) {
    const attr = (name) => Number((m[0].match(new RegExp(`${name}="(\\d+)"`)) || [0, 0])[1]);
    const total = attr('tests');
    const bad = attr('failures') + attr('errors');
    const skip = attr('skipped') + attr('disabled');
    passed += total - bad - skip;
    failed += bad;
    skipped += skip;
  }
} else {
  failed += 1; // the native suite did not report at all
}

// GoogleTest's own report of the Windows build's tests, run under Wine.
const windows = path.join(dir, 'windows-core.xml');
if (fs.existsSync(windows)) {
  const cases = fs.readFileSync(windows, 'utf8').match(/<testcase\b[\s\S]*?(?:\/>|<\/testcase>)/g) || [];
  for (const c of cases) {
    if (/<failure\b/.test(c)) failed += 1;
    else if (/result="skipped"/.test(c) || /status="notrun"/.test(c)) skipped += 1;
    else passed += 1;
  }
} else {
  failed += 1; // the Windows suite did not build or did not report
}

for (const name of ['page.json', 'e2e.json']) {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) continue;
  const stats = JSON.parse(fs.readFileSync(file, 'utf8')).stats || {};
  passed += (stats.expected || 0) + (stats.flaky || 0);
  failed += stats.unexpected || 0;
  skipped += stats.skipped || 0;
}

console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed > 0 ? 1 : 0);

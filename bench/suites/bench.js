#!/usr/bin/env node
// Test-suite benchmark: the wall-clock time of the page suite (and, on
// request, the end-to-end suite) in this tree against the same suites at an
// earlier commit, side by side in one run on the same machine.
//
//   node bench/suites/bench.js [--base COMMIT] [--runs N] [--suites page,e2e] [--workers N]
//
// The earlier commit (default: the parent of the first commit that changed the
// page-test fixtures, i.e. the suite as it was before they were sped up) is
// checked out in a temporary worktree with its own `npm ci` (and, for e2e, its
// own build with at most 4 jobs), then removed again. Runs alternate between
// the two trees so that a busy spell on the machine hits both alike. Each run
// is the suite's own Playwright invocation, as ./test runs it; a run with
// failing tests counts, and the failures are printed.
// Goal: the page suite at least 3x faster than at the base commit.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { median } = require('../support/stats');

const ROOT = path.resolve(__dirname, '../..');
const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 && args[i + 1] !== undefined ? args[i + 1] : dflt;
};
const RUNS = Number(opt('--runs', 1));
const SUITES = opt('--suites', 'page').split(',').filter(Boolean);
const WORKERS = opt('--workers', null);
const GOAL = 3;

const CONFIGS = { page: 'tests/page/playwright.config.js', e2e: 'tests/e2e/playwright.config.js' };

function git(...argv) {
  return execFileSync('git', ['-C', ROOT, ...argv], { encoding: 'utf8' }).trim();
}

function defaultBase() {
  const first = git('log', '--reverse', '--format=%H', '--', 'tests/page/support/serve-frontend.js')
    .split('\n')
    .find((sha) => git('show', `${sha}:tests/page/support/serve-frontend.js`).includes('startFrontendServer'));
  if (!first) throw new Error('no commit with the cached page server found: pass --base COMMIT');
  return git('rev-parse', `${first}^`);
}

function run(cmd, argv, cwd, { quiet = false, env = process.env } = {}) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(cmd, argv, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.on('error', reject);
    child.on('close', (code) => {
      const seconds = Number(process.hrtime.bigint() - started) / 1e9;
      if (!quiet && code !== 0) process.stderr.write(out.slice(-4000));
      resolve({ code, seconds, out });
    });
  });
}

async function prepareBase(base) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-bench-suites-'));
  git('worktree', 'add', '--detach', dir, base);
  console.log(`base ${base.slice(0, 12)} in ${dir}: npm ci`);
  const ci = await run('npm', ['ci', '--no-audit', '--no-fund'], dir);
  if (ci.code !== 0) throw new Error('npm ci failed in the base tree');
  if (SUITES.includes('e2e')) {
    console.log('base: build (-j4)');
    const cfg = await run('cmake', ['-S', 'native', '-B', 'build', '-DCMAKE_BUILD_TYPE=Release', '-Wno-dev'], dir);
    const build = cfg.code === 0 ? await run('cmake', ['--build', 'build', '-j4'], dir) : cfg;
    if (build.code !== 0) throw new Error('build failed in the base tree');
  }
  return dir;
}

function removeBase(dir) {
  try {
    git('worktree', 'remove', '--force', dir);
  } catch {
    fs.rmSync(dir, { recursive: true, force: true });
    try { git('worktree', 'prune'); } catch { /* nothing to prune */ }
  }
}

// Counts from the suite's JSON report, which both trees write under build/.
function counts(tree, suite) {
  try {
    const file = path.join(tree, 'build', 'test-results', `${suite}.json`);
    const stats = JSON.parse(fs.readFileSync(file, 'utf8')).stats || {};
    return { passed: (stats.expected || 0) + (stats.flaky || 0), failed: stats.unexpected || 0 };
  } catch {
    return { passed: 0, failed: NaN };
  }
}

async function timeSuite(tree, suite) {
  const argv = ['playwright', 'test', '--config', CONFIGS[suite], '--reporter=line,json'];
  if (WORKERS) argv.push('--workers', WORKERS);
  fs.mkdirSync(path.join(tree, 'build', 'test-results'), { recursive: true });
  const env = { ...process.env, PLAYWRIGHT_JSON_OUTPUT_NAME: path.join(tree, 'build', 'test-results', `${suite}.json`) };
  const result = await run('npx', argv, tree, { quiet: true, env });
  const c = counts(tree, suite);
  if (result.code !== 0) {
    const failures = result.out.split('\n').filter((l) => /^\s+\d+\) /.test(l) || /failed|Error:/.test(l));
    console.log(failures.slice(0, 20).join('\n'));
  }
  return { seconds: result.seconds, ...c };
}

async function main() {
  for (const s of SUITES) if (!CONFIGS[s]) throw new Error(`unknown suite ${s}`);
  const base = git('rev-parse', opt('--base', '') || defaultBase());
  const head = git('rev-parse', 'HEAD');
  const dirty = git('status', '--porcelain', '--untracked-files=no') !== '';
  console.log(`head ${head.slice(0, 12)}${dirty ? ' (with uncommitted changes)' : ''} against base ${base.slice(0, 12)}; ${RUNS} run(s) each; ${os.cpus().length} cores`);
  const baseTree = await prepareBase(base);
  const results = {};
  try {
    for (const suite of SUITES) {
      results[suite] = { base: [], head: [] };
      for (let i = 0; i < RUNS; i++) {
        const order = i % 2 ? [['head', ROOT], ['base', baseTree]] : [['base', baseTree], ['head', ROOT]];
        for (const [name, tree] of order) {
          const r = await timeSuite(tree, suite);
          results[suite][name].push(r);
          console.log(`${suite} ${name} run ${i + 1}: ${r.seconds.toFixed(1)} s, ${r.passed} passed, ${r.failed} failed`);
        }
      }
    }
  } finally {
    removeBase(baseTree);
  }
  console.log('');
  console.log(`suite   base (median)   head (median)   speed-up`);
  for (const suite of SUITES) {
    const b = median(results[suite].base.map((r) => r.seconds));
    const h = median(results[suite].head.map((r) => r.seconds));
    const ratio = b / h;
    const goal = suite === 'page' ? ` (goal >= ${GOAL}x) ${ratio >= GOAL ? 'met' : 'NOT met'}` : '';
    console.log(`${suite.padEnd(6)} ${b.toFixed(1).padStart(10)} s ${h.toFixed(1).padStart(13)} s ${ratio.toFixed(2).padStart(9)}x${goal}`);
  }
}

main().catch((err) => {
  console.error(err.message || err);
  process.exit(1);
});

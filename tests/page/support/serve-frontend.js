// Answers every request to http://qoa.test/ from frontend/, the page
// libraries under libs/ from node_modules (the same table the build uses) and
// the PDF's fallback fonts under libs/fontes/ as the build wraps them.
// Bodies are read once per worker and kept in memory.
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');

const ROOT = path.resolve(__dirname, '../../..');
const FRONTEND = path.join(ROOT, 'frontend');
const PAGE_LIBS = JSON.parse(fs.readFileSync(path.join(FRONTEND, 'page-libs.json'), 'utf8'));
const LIB_PATHS = new Set(Object.keys(PAGE_LIBS).map((rel) => `/${rel}`));
const FONT_SCRIPTS = require('../../../tools/pdf-fonts/pdf-fonts').servedFiles();
// Files that never change within a run: the browser keeps them without asking.
const CACHED_PATHS = new Set([...LIB_PATHS, ...FONT_SCRIPTS.keys()]);

const MEDIA_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json',
};

function fileForUrlPath(urlPath) {
  let rel;
  try {
    rel = decodeURIComponent(urlPath).replace(/^\/+/, '');
  } catch {
    return null;
  }
  if (rel === '' || rel.endsWith('/')) rel += 'index.html';
  if (PAGE_LIBS[rel]) return path.join(ROOT, PAGE_LIBS[rel]);
  const file = path.join(FRONTEND, rel);
  return file.startsWith(FRONTEND + path.sep) ? file : null;
}

// url path -> { body, type } or null (answered 404).
const bodies = new Map();

function bodyForUrlPath(urlPath) {
  if (bodies.has(urlPath)) return bodies.get(urlPath);
  const file = fileForUrlPath(urlPath);
  let entry = null;
  if (FONT_SCRIPTS.has(urlPath)) {
    const body = Buffer.from(FONT_SCRIPTS.get(urlPath)());
    entry = { body, type: MEDIA_TYPES['.js'], etag: `"${crypto.createHash('sha1').update(body).digest('base64url')}"` };
  } else if (file) {
    try {
      const body = fs.readFileSync(file);
      entry = {
        body,
        type: MEDIA_TYPES[path.extname(file)] || 'application/octet-stream',
        etag: `"${crypto.createHash('sha1').update(body).digest('base64url')}"`,
      };
    } catch {
      entry = null; // missing file or a folder
    }
  }
  bodies.set(urlPath, entry);
  return entry;
}

/**
 * Routes http://qoa.test/** to the files. `options.missing` lists url paths
 * (such as '/libs/chart.min.js') to answer with 404, to test fall-backs.
 * Loopback addresses (local fakes such as the AI service's) pass through;
 * anything else is aborted: the page never reaches the network.
 * (The page tests' fixture uses `startFrontendServer`: a routed page has no
 * HTTP cache.)
 */
async function serveFrontend(page, options = {}) {
  const missing = new Set(options.missing || []);
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1' || url.hostname === 'localhost') return route.continue();
    if (url.host !== 'qoa.test') return route.abort('internetdisconnected');
    if (missing.has(url.pathname)) return route.fulfill({ status: 404, body: '' });
    const entry = bodyForUrlPath(url.pathname);
    if (!entry) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: entry.type, body: entry.body });
  });
}

/**
 * A loopback HTTP server with the same answers, which the browser reaches as
 * http://qoa.test through a host-resolver rule. Every answer carries a
 * validator and must be revalidated, so the browser asks each time (and gets
 * the 404s of the current test's `missing` paths) while an unchanged file
 * keeps its cached copy and the code compiled from it: the libraries are not
 * parsed again on each test's page load.
 * Resolves to { port, missing: Set of url paths, close() }.
 */
function startFrontendServer() {
  const missing = new Set();
  const server = http.createServer((req, res) => {
    const urlPath = new URL(req.url, 'http://qoa.test').pathname;
    const readable = req.method === 'GET' || req.method === 'HEAD';
    const entry = readable && !missing.has(urlPath) ? bodyForUrlPath(urlPath) : null;
    if (!entry) {
      res.writeHead(404, { 'content-length': 0, 'cache-control': 'no-store' });
      return res.end();
    }
    // The libraries and fonts never change within a run: no revalidation for them (a
    // test that takes one away routes its page, which bypasses the cache).
    const headers = { etag: entry.etag, 'cache-control': CACHED_PATHS.has(urlPath) ? 'max-age=86400' : 'no-cache' };
    if (req.headers['if-none-match'] === entry.etag) {
      res.writeHead(304, headers);
      return res.end();
    }
    res.writeHead(200, { ...headers, 'content-type': entry.type, 'content-length': entry.body.length });
    res.end(req.method === 'HEAD' ? undefined : entry.body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({
        port: server.address().port,
        missing,
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(() => done());
        }),
      });
    });
  });
}

module.exports = { serveFrontend, startFrontendServer, LIB_PATHS, CACHED_PATHS, FRONTEND, ROOT };

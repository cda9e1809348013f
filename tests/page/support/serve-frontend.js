// Answers every request to http://qoa.test/ from frontend/, and the page
// libraries under libs/ from node_modules (the same table the build uses).
// Bodies are read once per worker and kept in memory.
const fs = require('fs');
const http = require('http');
const path = require('path');

const ROOT = path.resolve(__dirname, '../../..');
const FRONTEND = path.join(ROOT, 'frontend');
const PAGE_LIBS = JSON.parse(fs.readFileSync(path.join(FRONTEND, 'page-libs.json'), 'utf8'));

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
  if (file) {
    try {
      entry = { body: fs.readFileSync(file), type: MEDIA_TYPES[path.extname(file)] || 'application/octet-stream' };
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
 * A page with routes has no HTTP cache, so the fixture routes only the pages
 * that need 404s; the others are served by `startFrontendServer`.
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
 * http://qoa.test through a host-resolver rule. Its answers may be cached, so
 * the browser keeps the compiled libraries from one test's page load to the
 * next (the same URLs and headers each time).
 * Resolves to { port, close() }.
 */
function startFrontendServer() {
  const server = http.createServer((req, res) => {
    const entry = req.method === 'GET' || req.method === 'HEAD' ? bodyForUrlPath(new URL(req.url, 'http://qoa.test').pathname) : null;
    if (!entry) {
      res.writeHead(404, { 'content-length': 0, 'cache-control': 'no-store' });
      return res.end();
    }
    res.writeHead(200, {
      'content-type': entry.type,
      'content-length': entry.body.length,
      'cache-control': 'max-age=86400',
    });
    res.end(req.method === 'HEAD' ? undefined : entry.body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({
        port: server.address().port,
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(() => done());
        }),
      });
    });
  });
}

module.exports = { serveFrontend, startFrontendServer, FRONTEND, ROOT };

// Answers every request to http://qoa.test/ from frontend/ on disk, and the
// page libraries under libs/ from node_modules (the same table the build uses).
const fs = require('fs');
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
  let rel = decodeURIComponent(urlPath).replace(/^\/+/, '');
  if (rel === '' || rel.endsWith('/')) rel += 'index.html';
  if (PAGE_LIBS[rel]) return path.join(ROOT, PAGE_LIBS[rel]);
  const file = path.join(FRONTEND, rel);
  return file.startsWith(FRONTEND + path.sep) ? file : null;
}

/**
 * Routes http://qoa.test/** to the files. `options.missing` lists url paths
 * (such as '/libs/chart.min.js') to answer with 404, to test fall-backs.
 * Loopback addresses (local fakes such as the AI service's) pass through;
 * anything else is aborted: the page never reaches the network.
 */
async function serveFrontend(page, options = {}) {
  const missing = new Set(options.missing || []);
  await page.context().route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1' || url.hostname === 'localhost') return route.continue();
    if (url.host !== 'qoa.test') return route.abort('internetdisconnected');
    if (missing.has(url.pathname)) return route.fulfill({ status: 404, body: '' });
    const file = fileForUrlPath(url.pathname);
    if (!file || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      return route.fulfill({ status: 404, body: '' });
    }
    const type = MEDIA_TYPES[path.extname(file)] || 'application/octet-stream';
    return route.fulfill({ status: 200, contentType: type, body: fs.readFileSync(file) });
  });
}

module.exports = { serveFrontend, FRONTEND, ROOT };

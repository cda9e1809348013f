// A local stand-in for the generative-language web service: listens on
// 127.0.0.1 at a free port, records every request (preflights included) and
// answers CORS preflights so the page's fetch goes through.
//
//   const ai = await startFakeAi();
//   ai.origin                      'http://127.0.0.1:<port>'
//   ai.requests                    [{ method, path, query, headers, body, json }]
//   ai.answer({ status, json, text, held })   how the next requests are answered
//   ai.answerText('PARECER ...', { held })    a 200 answer with that text as the first candidate's part
//   held: true keeps each such answer back until the test calls ai.release(), however
//   long that takes (never after real time: the page may run on a fake clock)
//   ai.release()                   sends every answer held so far
//   await ai.close()               drops held answers unsent
const http = require('http');

function candidateJson(text) {
  return { candidates: [{ content: { parts: [{ text }], role: 'model' }, finishReason: 'STOP' }] };
}

async function startFakeAi() {
  const requests = [];
  let reply = { status: 200, json: candidateJson('Parecer de teste.'), held: false };
  let held = [];

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const body = Buffer.concat(chunks).toString('utf8');
      let json = null;
      try { json = body ? JSON.parse(body) : null; } catch (e) { json = null; }
      requests.push({
        method: req.method,
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        headers: req.headers,
        body,
        json,
      });
      const cors = {
        'Access-Control-Allow-Origin': '*',
        'Access-Control-Allow-Methods': 'POST, OPTIONS',
        'Access-Control-Allow-Headers': 'Content-Type',
        'Access-Control-Allow-Private-Network': 'true',
      };
      if (req.method === 'OPTIONS') {
        res.writeHead(204, cors);
        res.end();
        return;
      }
      const current = reply;
      const send = () => {
        if (res.destroyed) return;
        const payload = current.text !== undefined ? current.text : JSON.stringify(current.json);
        res.writeHead(current.status, { ...cors, 'Content-Type': 'application/json; charset=utf-8' });
        res.end(payload);
      };
      if (current.held) held.push(send);
      else send();
    });
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    posts: () => requests.filter((r) => r.method === 'POST'),
    answer(options) { reply = { status: 200, held: false, json: candidateJson(''), ...options }; },
    answerText(text, { held: hold = false } = {}) { reply = { status: 200, json: candidateJson(text), held: hold }; },
    heldCount: () => held.length,
    release() {
      const sends = held;
      held = [];
      for (const send of sends) send();
    },
    async close() {
      held = [];
      server.closeAllConnections && server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { startFakeAi, candidateJson };

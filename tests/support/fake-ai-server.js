// A local stand-in for the generative-language web service: listens on
// 127.0.0.1 at a free port, records every request (preflights included) and
// answers CORS preflights so the page's fetch goes through.
//
//   const ai = await startFakeAi();
//   ai.origin                      'http://127.0.0.1:<port>'
//   ai.requests                    [{ method, path, query, headers, body, json }]
//   ai.answer({ status, json, text, delayMs })   how the next requests are answered
//   ai.answerText('PARECER ...')   a 200 answer with that text as the first candidate's part
//   ai.answer({ hold: true })      the next requests get no answer until ai.release()
//   ai.release()                   answers the held requests as told then
//   await ai.close()
const http = require('http');

function candidateJson(text) {
  return { candidates: [{ content: { parts: [{ text }], role: 'model' }, finishReason: 'STOP' }] };
}

async function startFakeAi() {
  const requests = [];
  let reply = { status: 200, json: candidateJson('Parecer de teste.'), delayMs: 0 };
  const pending = new Set();
  const held = [];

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
      if (current.hold) {
        held.push(res);
        return;
      }
      const send = () => {
        pending.delete(timer);
        if (res.destroyed) return;
        const payload = current.text !== undefined ? current.text : JSON.stringify(current.json);
        res.writeHead(current.status, { ...cors, 'Content-Type': 'application/json; charset=utf-8' });
        res.end(payload);
      };
      const timer = setTimeout(send, current.delayMs || 0);
      pending.add(timer);
    });
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    posts: () => requests.filter((r) => r.method === 'POST'),
    answer(options) { reply = { status: 200, delayMs: 0, json: candidateJson(''), ...options }; },
    answerText(text, delayMs = 0) { reply = { status: 200, json: candidateJson(text), delayMs }; },
    release() {
      const answer = { ...reply, hold: false };
      for (const res of held.splice(0)) {
        if (res.destroyed) continue;
        res.writeHead(answer.status, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json; charset=utf-8' });
        res.end(answer.text !== undefined ? answer.text : JSON.stringify(answer.json));
      }
    },
    async close() {
      for (const t of pending) clearTimeout(t);
      for (const res of held.splice(0)) res.destroy();
      server.closeAllConnections && server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { startFakeAi, candidateJson };

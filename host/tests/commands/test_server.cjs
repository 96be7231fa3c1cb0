// Loopback HTTPS server for the host command tests and the benchmark.
// Usage: node test_server.cjs WORK_DIR
// Generates a throw-away CA and a server certificate for *.localhost names in WORK_DIR
// (ca.pem), logs every request as one JSON line to WORK_DIR/requests.jsonl, and prints
// "listening PORT SECOND_PORT" once ready (the same server on two ports). Behaviour is chosen per request by query parameters:
//   status=N  ctype=TYPE|none  cookie=SET-COOKIE (repeatable)  location=VALUE
//   text=BODY  hex=HEXBODY  bytes=N (N bytes of 0x89)  enc=gzip|deflate|br
//   stall=MS (wait before the head)  slow=MS (half the body, wait, then the rest)
//   drop=1 (close the connection without answering)  dropfirst=KEY (the same, for the first
//   request naming KEY only; later ones are answered)  hop=N (302 chain of N redirects;
//   off=1 sends the last one to another host; laststatus=N is the status of the answer that
//   ends the chain)  nolog=1 (benchmark traffic)
// Without a body parameter the answer echoes the request as JSON.
'use strict';
const fs = require('fs');
const path = require('path');
const https = require('https');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const dir = process.argv[2];
if (!dir) throw new Error('usage: node test_server.cjs WORK_DIR');
fs.mkdirSync(dir, { recursive: true });

function openssl(args) {
  execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
}
const names = ['exchange.localhost', 'zentiro.localhost', 'www.zentiro.localhost', 'other.localhost'];
fs.writeFileSync(path.join(dir, 'server.ext'),
  'basicConstraints=CA:FALSE\nsubjectAltName=' + names.map((n) => 'DNS:' + n).join(',') + '\n');
openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
  '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Korvel test CA']);
openssl(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
  '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=exchange.localhost']);
openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
  '-out', 'server.pem', '-days', '2', '-extfile', 'server.ext']);

const log = path.join(dir, 'requests.jsonl');
const dropped = new Set();

function compress(body, enc) {
  if (enc === 'gzip') return zlib.gzipSync(body);
  if (enc === 'deflate') return zlib.deflateSync(body);
  if (enc === 'br') return zlib.brotliCompressSync(body);
  return body;
}

function handle(req, res, body) {
  const url = new URL(req.url, 'https://' + (req.headers.host || 'exchange.localhost'));
  const q = url.searchParams;
  if (!q.has('nolog')) {
    fs.appendFileSync(log, JSON.stringify({
      method: req.method, host: req.headers.host, path: req.url, headers: req.headers,
      body: body.length <= 65536 ? body.toString('latin1') : null, bodyLength: body.length,
    }) + '\n');
  }
  if (q.get('drop') === '1') return req.socket.destroy();
  if (q.has('dropfirst') && !dropped.has(q.get('dropfirst'))) {
    dropped.add(q.get('dropfirst'));
    return req.socket.destroy();
  }

  const headers = [];
  let status = Number(q.get('status') || 200);
  for (const cookie of q.getAll('cookie')) headers.push(['Set-Cookie', cookie]);
  if (q.has('location')) headers.push(['Location', Buffer.from(q.get('location'), 'utf8').toString('latin1')]);
  if (q.has('hop')) {
    const left = Number(q.get('hop'));
    if (left > 0) {
      status = Number(q.get('status') || 302);
      const next = new URLSearchParams(q);
      next.set('hop', String(left - 1));
      next.delete('rid');
      next.delete('status');
      const off = left === 1 && q.get('off') === '1';
      headers.push(['Location', off ? 'https://other.localhost/elsewhere' : url.pathname + '?' + next]);
    } else if (q.has('laststatus')) {
      status = Number(q.get('laststatus'));
    }
  }

  let payload;
  let ctype = 'application/json';
  if (q.has('text')) { payload = Buffer.from(q.get('text'), 'utf8'); ctype = 'text/plain; charset=utf-8'; }
  else if (q.has('hex')) { payload = Buffer.from(q.get('hex'), 'hex'); ctype = 'text/plain'; }
  else if (q.has('fill')) { payload = Buffer.alloc(Number(q.get('fill')), 'a'); ctype = 'text/plain'; }
  else if (q.has('bytes')) { payload = Buffer.alloc(Number(q.get('bytes')), 0x89); ctype = 'image/png'; }
  else {
    payload = Buffer.from(JSON.stringify({
      method: req.method, path: req.url, headers: req.headers,
      body: body.length <= 65536 ? body.toString('latin1') : null, bodyLength: body.length,
    }));
  }
  if (q.has('ctype')) ctype = q.get('ctype') === 'none' ? null : Buffer.from(q.get('ctype'), 'utf8').toString('latin1');
  if (ctype !== null) headers.push(['Content-Type', ctype]);
  if (q.has('enc')) { payload = compress(payload, q.get('enc')); headers.push(['Content-Encoding', q.get('enc')]); }
  if (status === 204 || status === 304) payload = Buffer.alloc(0);
  headers.push(['Content-Length', String(payload.length)]);

  const answer = () => {
    for (const [name, value] of headers) {
      const prev = res.getHeader(name);
      res.setHeader(name, prev === undefined ? value : [].concat(prev, value));
    }
    res.writeHead(status);
    if (q.has('slow')) {
      const half = Math.floor(payload.length / 2);
      res.write(payload.subarray(0, half));
      setTimeout(() => res.end(payload.subarray(half)), Number(q.get('slow')));
    } else {
      res.end(payload);
    }
  };
  if (q.has('stall')) setTimeout(answer, Number(q.get('stall')));
  else answer();
}

const options = {
  key: fs.readFileSync(path.join(dir, 'server.key')),
  cert: fs.readFileSync(path.join(dir, 'server.pem')),
  keepAliveTimeout: 30000,
};
const onRequest = (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => handle(req, res, Buffer.concat(chunks)));
};
const servers = [https.createServer(options, onRequest), https.createServer(options, onRequest)];
let ready = 0;
for (const server of servers) {
  server.listen(0, '127.0.0.1', () => {
    if (++ready === servers.length)
      process.stdout.write('listening ' + servers.map((s) => s.address().port).join(' ') + '\n');
  });
}
process.on('SIGTERM', () => process.exit(0));
// The test holds our stdin open; when it ends (even by a crash) so do we.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

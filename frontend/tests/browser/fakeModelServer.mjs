// A stand-in language-model server on loopback speaking the Ollama interface
// (GET /api/version, GET /api/tags, POST /api/chat streamed as NDJSON), for
// unit, browser and window tests. It records every request (method, path,
// headers, parsed body) and answers CORS for the page origins of the tests.
//
//   const fake = await startFakeModelServer({ models: ['llama3:8b'] })
//   fake.url                      // "http://127.0.0.1:<port>"
//   fake.chat = (body, n) => ({ reply: 'text' })   // the n-th chat answer (0-based)
//   fake.requests                 // [{ method, path, headers, body }]
//   await fake.close()
//
// A chat answer is { status, reply, pieces, chunks, finalNewline, delayMs,
// stallAfter, stallMs, contentType }: `chunks` (strings or Buffers) are sent
// as they are; otherwise `reply` is cut into `pieces` content lines followed
// by a `{"done":true}` line, one chunk per line (see ndjson). `stallAfter` n holds the stream
// silent for `stallMs` after n chunks (before the first with 0).
import http from 'node:http'

/** One NDJSON line per piece of `reply`, then the done line; joined by line feeds. */
export function ndjson(reply, { pieces = 3, finalNewline = true, doneContent = '' } = {}) {
  const chars = [...reply]
  const size = Math.max(1, Math.ceil(chars.length / pieces))
  const lines = []
  for (let i = 0; i < chars.length; i += size) {
    lines.push(JSON.stringify({ model: 'fake', message: { role: 'assistant', content: chars.slice(i, i + size).join('') }, done: false }))
  }
  lines.push(JSON.stringify({ model: 'fake', message: { role: 'assistant', content: doneContent }, done: true }))
  return lines.join('\n') + (finalNewline ? '\n' : '')
}

/** Splits a text's UTF-8 bytes into chunks of `size` bytes (multi-byte characters get cut). */
export function byteChunks(text, size) {
  const buf = Buffer.from(text, 'utf8')
  const out = []
  for (let i = 0; i < buf.length; i += size) out.push(buf.subarray(i, i + size))
  return out
}

const DEFAULT_ORIGIN = /^(https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?|vt:\/\/app)$/

export async function startFakeModelServer({ port = 0, version = '0.5.7', models = ['llama3.1:8b', 'qwen2.5:7b'], origins = DEFAULT_ORIGIN } = {}) {
  const fake = {
    url: '',
    port: 0,
    requests: [],
    version,
    models,
    versionStatus: 200,
    tagsStatus: 200,
    chat: () => ({ reply: 'Risposta di prova.' }),
    chatCount: 0,
    /** The chat request bodies, in order. */
    chats() {
      return this.requests.filter((r) => r.path === '/api/chat').map((r) => r.body)
    },
    close: null,
  }
  const sockets = new Set()
  const allowed = (origin) => (typeof origins === 'function' ? origins(origin) : origins.test(origin))

  const server = http.createServer(async (req, res) => {
    const origin = req.headers.origin
    if (origin && allowed(origin)) {
      res.setHeader('Access-Control-Allow-Origin', origin)
      res.setHeader('Vary', 'Origin')
    }
    if (req.method === 'OPTIONS') {
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS')
      res.setHeader('Access-Control-Allow-Headers', req.headers['access-control-request-headers'] || '*')
      res.setHeader('Access-Control-Max-Age', '600')
      res.writeHead(204)
      res.end()
      return
    }
    const parts = []
    for await (const c of req) parts.push(c)
    const raw = Buffer.concat(parts).toString('utf8')
    let body = raw
    try { body = raw ? JSON.parse(raw) : null } catch { /* kept as text */ }
    const path = (req.url || '/').split('?')[0]
    fake.requests.push({ method: req.method, path, headers: { ...req.headers }, body })

    const json = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json' })
      res.end(JSON.stringify(value))
    }
    if (req.method === 'GET' && path === '/api/version') {
      if (fake.versionStatus !== 200) return json(fake.versionStatus, { error: 'refused' })
      return json(200, { version: fake.version })
    }
    if (req.method === 'GET' && path === '/api/tags') {
      if (fake.tagsStatus !== 200) return json(fake.tagsStatus, { error: 'refused' })
      return json(200, { models: fake.models.map((name) => ({ name, size: 1 })) })
    }
    if (req.method === 'POST' && path === '/api/chat') {
      const n = fake.chatCount++
      const a = (await fake.chat(body, n)) || {}
      const status = a.status ?? 200
      if (status !== 200) return json(status, { error: 'refused' })
      const chunks = a.chunks ?? ndjson(a.reply ?? '', { pieces: a.pieces ?? 3, finalNewline: a.finalNewline ?? true }).split(/(?<=\n)/)
      res.writeHead(200, { 'Content-Type': a.contentType ?? 'application/x-ndjson', 'X-Content-Type-Options': 'nosniff', 'Cache-Control': 'no-store' })
      res.flushHeaders()
      const wait = (ms) => new Promise((r) => setTimeout(r, ms))
      for (let i = 0; i <= chunks.length; i++) {
        if (a.stallAfter === i && a.stallMs) await wait(a.stallMs)
        if (i === chunks.length || res.destroyed) break
        res.write(chunks[i])
        if (a.delayMs) await wait(a.delayMs)
      }
      if (!res.destroyed) res.end()
      return
    }
    json(404, { error: 'not found' })
  })
  server.on('connection', (s) => {
    sockets.add(s)
    s.on('close', () => sockets.delete(s))
  })
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve))
  fake.port = server.address().port
  fake.url = `http://127.0.0.1:${fake.port}`
  fake.close = () =>
    new Promise((resolve) => {
      for (const s of sockets) s.destroy()
      server.close(() => resolve())
    })
  return fake
}

// Loopback stand-ins for the live viewer's outside services, with CORS: map
// tiles (a drawn 256 px PNG), the elevation service (a steady climb, one
// metre per point asked), and the scripted athlete page.
import { createServer } from 'node:http'
import { deflateSync } from 'node:zlib'
import { createRequire } from 'node:module'
import { fileURLToPath } from 'node:url'

const require = createRequire(new URL('../../package.json', import.meta.url))

const CRC = new Uint32Array(256).map((_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})
const crc32 = (buf) => {
  let c = 0xffffffff
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}
function chunk(type, data) {
  const len = Buffer.alloc(4)
  len.writeUInt32BE(data.length)
  const body = Buffer.concat([Buffer.from(type), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([len, body, crc])
}
/** A 256 x 256 tile: a pale ground with a grid, so the map is visibly drawn. */
export function tilePng() {
  const size = 256
  const rows = []
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 3)
    for (let x = 0; x < size; x++) {
      const line = x % 64 === 0 || y % 64 === 0
      const v = line ? [180, 190, 200] : [226, 232, 222]
      row.set(v, 1 + x * 3)
    }
    rows.push(row)
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(size, 0)
  ihdr.writeUInt32BE(size, 4)
  ihdr[8] = 8
  ihdr[9] = 2
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

export async function athleteScript() {
  const esbuild = require('esbuild')
  const out = await esbuild.build({
    entryPoints: [fileURLToPath(new URL('./liveAthlete.mjs', import.meta.url))],
    bundle: true, format: 'iife', target: 'es2022', write: false, logLevel: 'silent',
    absWorkingDir: fileURLToPath(new URL('../..', import.meta.url)),
  })
  return out.outputFiles[0].text
}

export async function startLiveStubs() {
  const tile = tilePng()
  const script = await athleteScript()
  const log = { tiles: 0, elevations: [] }
  let altitude = 200
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1')
    const cors = { 'access-control-allow-origin': '*', 'cache-control': 'no-store' }
    if (url.pathname.startsWith('/tiles/')) {
      log.tiles++
      res.writeHead(200, { ...cors, 'content-type': 'image/png' })
      return res.end(tile)
    }
    if (url.pathname === '/v1/elevation') {
      const lats = (url.searchParams.get('latitude') ?? '').split(',').filter(Boolean)
      log.elevations.push(lats.length)
      const elevation = lats.map(() => (altitude += 1))
      res.writeHead(200, { ...cors, 'content-type': 'application/json' })
      return res.end(JSON.stringify({ elevation }))
    }
    if (url.pathname === '/athlete.html') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' })
      return res.end('<!doctype html><meta charset="utf-8"><title>athlete</title><script src="/athlete.js"></script>')
    }
    if (url.pathname === '/athlete.js') {
      res.writeHead(200, { 'content-type': 'text/javascript; charset=utf-8' })
      return res.end(script)
    }
    res.writeHead(404, cors)
    res.end()
  })
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  const base = `http://127.0.0.1:${server.address().port}`
  return {
    origin: base,
    log,
    addresses: { tiles: `${base}/tiles/{s}/{z}/{x}/{y}.png`, tileSubdomains: ['a', 'b'], elevation: `${base}/v1/elevation` },
    athleteUrl: `${base}/athlete.html`,
    close: () => new Promise((ok) => { server.closeAllConnections?.(); server.close(ok) }),
  }
}

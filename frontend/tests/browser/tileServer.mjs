// A stand-in map tile service on 127.0.0.1: every "/{z}/{x}/{y}.png" is a
// solid 256 × 256 PNG whose colour comes from z, x and y, sent with CORS so a
// canvas that draws it can still be recorded. Tiles listed as failing answer 500.
import { createServer } from 'node:http'
import { deflateSync } from 'node:zlib'

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(buf) {
  let c = 0xffffffff
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(data.length, 0)
  head.write(type, 4, 'ascii')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
  return Buffer.concat([head, data, crc])
}

/** The colour of one tile: each channel a different mix of z, x and y. */
export function tileColour(z, x, y) {
  return [(z * 40 + x * 17) % 256, (x * 29 + y * 7) % 256, (y * 31 + z * 13) % 256]
}

/** A solid square PNG (8-bit RGB). */
export function solidPng([r, g, b], size = 256) {
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(size, 0)
  ihdr.writeUInt32BE(size, 4)
  ihdr[8] = 8
  ihdr[9] = 2
  const row = Buffer.alloc(1 + size * 3)
  for (let i = 0; i < size; i++) row.set([r, g, b], 1 + i * 3)
  const raw = Buffer.concat(Array.from({ length: size }, () => row))
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ])
}

/**
 * Starts the service. `failing` holds "z/x/y" texts that answer 500. The
 * template is what the page's outside addresses take as `tiles`; every
 * sub-domain letter is the same server.
 */
export async function serveTiles({ failing = [] } = {}) {
  const fail = new Set(failing)
  const requests = []
  const server = createServer((req, res) => {
    const cors = { 'access-control-allow-origin': '*', 'cache-control': 'no-store' }
    const m = /^\/(\d+)\/(\d+)\/(\d+)\.png$/.exec(new URL(req.url ?? '/', 'http://127.0.0.1').pathname)
    if (!m) {
      res.writeHead(404, { ...cors, 'content-type': 'text/plain' })
      res.end('not found')
      return
    }
    const [z, x, y] = m.slice(1).map(Number)
    requests.push(`${z}/${x}/${y}`)
    if (fail.has(`${z}/${x}/${y}`)) {
      res.writeHead(500, { ...cors, 'content-type': 'text/plain' })
      res.end('failing tile')
      return
    }
    res.writeHead(200, { ...cors, 'content-type': 'image/png' })
    res.end(solidPng(tileColour(z, x, y)))
  })
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  const { port } = server.address()
  return {
    origin: `http://127.0.0.1:${port}`,
    template: `http://127.0.0.1:${port}/{z}/{x}/{y}.png?s={s}`,
    requests,
    close: () => new Promise((ok) => server.close(ok)),
  }
}

// The stand-in tile service answers solid PNG tiles with CORS, and fails the tiles it is told to.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { inflateSync } from 'node:zlib'
import { serveTiles, tileColour } from './tileServer.mjs'

/** The first pixel of an 8-bit RGB PNG without filtering, as the service writes it. */
function firstPixel(png) {
  let at = 8
  const idat = []
  while (at < png.length) {
    const len = png.readUInt32BE(at)
    const type = png.toString('ascii', at + 4, at + 8)
    if (type === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + len))
    at += 12 + len
  }
  const raw = inflateSync(Buffer.concat(idat))
  return [raw[1], raw[2], raw[3]]
}

test('tiles are solid colours of z/x/y, sent with CORS; listed tiles fail', async () => {
  const tiles = await serveTiles({ failing: ['12/2152/1473'] })
  try {
    const ok = await fetch(`${tiles.origin}/12/2153/1473.png`)
    assert.equal(ok.status, 200)
    assert.equal(ok.headers.get('access-control-allow-origin'), '*')
    assert.equal(ok.headers.get('content-type'), 'image/png')
    const png = Buffer.from(await ok.arrayBuffer())
    assert.equal(png.readUInt32BE(16), 256)
    assert.deepEqual(firstPixel(png), tileColour(12, 2153, 1473))
    assert.equal((await fetch(`${tiles.origin}/12/2152/1473.png`)).status, 500)
    assert.equal((await fetch(`${tiles.origin}/nothing`)).status, 404)
    assert.deepEqual(tiles.requests, ['12/2153/1473', '12/2152/1473'])
  } finally {
    await tiles.close()
  }
})

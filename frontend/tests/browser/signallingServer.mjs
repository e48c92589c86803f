// A PeerJS signalling server on loopback for the tests that connect two
// pages: the window and a Chromium page, or two Chromium pages. It listens on
// 127.0.0.1 at a free port; `address` is the value the front-end's outside
// addresses take for `signalling`, `origin` the one the window's test
// program admits among its loopback origins (the socket is ws:// there).
import http from 'node:http'
import { ExpressPeerServer } from 'peer'
import express from 'express'

export async function startSignallingServer({ path = '/' } = {}) {
  const app = express()
  const server = http.createServer(app)
  const peers = ExpressPeerServer(server, { path: '/', allow_discovery: false, proxied: false })
  app.use(path === '/' ? '/' : path, peers)
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(0, '127.0.0.1', resolve)
  })
  const connected = []
  peers.on('connection', (client) => connected.push(client.getId()))
  const { port } = server.address()
  const base = `http://127.0.0.1:${port}`
  return {
    port,
    address: `${base}${path}`,
    origin: base,
    socketOrigin: `ws://127.0.0.1:${port}`,
    /** Client ids that have opened their socket, in order. */
    connected,
    peers,
    // PeerJS's server re-arms timers of its own that nothing can stop, and
    // they would keep the test process alive: once closed, the process ends
    // a second later, when its tests are done.
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.()
        server.close(() => resolve())
        setTimeout(() => process.exit(process.exitCode ?? 0), 1000).unref()
      }),
  }
}

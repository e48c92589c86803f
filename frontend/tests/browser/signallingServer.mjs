// A PeerJS signalling server on loopback for the tests that connect two
// pages: the window and a Chromium page, or two Chromium pages. It listens on
// 127.0.0.1 at a free port; `address` is the value the front-end's outside
// addresses take for `signalling`, `origin` the one the window's test
// program admits among its loopback origins (the socket is ws:// there).
import http from 'node:http'
import { ExpressPeerServer } from 'peer'
import express from 'express'

// Servers started and not closed yet.
let openServers = 0

export async function startSignallingServer({ path = '/' } = {}) {
  const app = express()
  const server = http.createServer(app)
  const peers = ExpressPeerServer(server, { path: '/', allow_discovery: false, proxied: false })
  app.use(path === '/' ? '/' : path, peers)
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(0, '127.0.0.1', resolve)
  })
  openServers += 1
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
    // they would keep the test process alive: once the last open server is
    // closed and a second has passed with none opened since (a later suite
    // of the same file opens its own), the process ends.
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.()
        server.close(() => resolve())
        openServers -= 1
        setTimeout(() => { if (openServers === 0) process.exit(process.exitCode ?? 0) }, 1000).unref()
      }),
  }
}

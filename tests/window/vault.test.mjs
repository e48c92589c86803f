// Athlete vaults in the window: the fixture vault imported into studio.db
// through the store commands (a second import changes nothing), the athlete
// exported with a passphrase and saved through the stand-in save dialog, and
// the saved file read back to the stored sessions and sections.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { TEST_PROGRAM, startProgram, tempHome } from './driver.mjs'
import { vaultHarnessScript } from '../../frontend/tests/harness/bundle.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

test('a vault imported, exported with a passphrase, saved through the save dialog and read back', async () => {
  const home = tempHome('vt-vault-')
  const saved = join(home.dir, 'saved.vtbackup')
  const dialogLog = join(home.dir, 'dialogs.log')
  const s = await startProgram({ program: TEST_PROGRAM, env: { ...home.env, VT_TEST_SAVE: saved, VT_TEST_DIALOG_LOG: dialogLog } })
  try {
    await s.waitFor(`return location.hash === '#/import'`)
    await s.exec(`${await vaultHarnessScript()}; return true`)
    const out = await s.execAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        const V = window.__vtVault
        const db = V.openSqlite()
        const id = V.FIXTURE_ATHLETES[0].vaultId
        const file = await V.fixtureVaultBytes(id, { passphrase: 'pw' })
        const first = await V.prepareVaultImport(db, file, { passphrase: 'pw' })
        const committed = await V.commitVaultImport(db, { ...first, displayName: 'Ada', fileName: 'f.vtbackup' })
        const second = await V.prepareVaultImport(db, file, { passphrase: 'pw' })
        const { blob, fileName } = await V.exportAthleteVault(db, id, { passphrase: 'nuova' })
        const bytes = new Uint8Array(await blob.arrayBuffer())
        V.downloadBlob(blob, fileName)
        const stored = await V.getEntries(db, id)
        return {
          first: first.summary, second: second.summary, written: committed.written, sections: committed.sections,
          b64: V.toBase64(bytes), stored: V.canonicalJson(stored), hrv: V.canonicalJson(await V.getSection(db, id, 'hrv')),
        }
      })().then(done, (e) => done({ error: String(e && (e.code || e.message) || e) }))`)
    assert.equal(out.error, undefined)
    assert.deepEqual(out.first, { skip: 0, createLocal: 10, createRemote: 0, updateLocal: 0, updateRemote: 0, conflict: 0 })
    assert.deepEqual(out.second, { skip: 10, createLocal: 0, createRemote: 0, updateLocal: 0, updateRemote: 0, conflict: 0 })
    assert.equal(out.written, 10)
    assert.equal(out.sections.length, 11)

    const end = Date.now() + 10000
    while (!existsSync(saved) && Date.now() < end) await sleep(100)
    await sleep(200)
    const file = readFileSync(saved)
    assert.equal(file.toString('base64'), out.b64)
    const dialogs = readFileSync(dialogLog, 'utf8').trim().split('\n').map((l) => JSON.parse(l))
    assert.equal(dialogs.at(-1).save.suggestedName, 'ventora-training-vault.vtbackup')

    const back = await s.execAsync(`const [b64, done] = arguments;
      (async () => {
        const V = window.__vtVault
        const bytes = V.fromBase64(b64)
        const wrong = await V.readVaultBackup(bytes, { passphrase: 'pw' }).then(() => 'read', (e) => e.code)
        const { envelope, inner } = await V.readVaultBackup(bytes, { passphrase: 'nuova' })
        const byKey = [...inner.entries].sort((a, b) => (a.kind + '::' + a.id < b.kind + '::' + b.id ? -1 : 1))
        return { wrong, encrypted: envelope.encrypted, appVersion: envelope.appVersion, entries: V.canonicalJson(byKey), hrv: V.canonicalJson(inner.hrv) }
      })().then(done, (e) => done({ error: String(e && (e.code || e.message) || e) }))`, [file.toString('base64')])
    assert.equal(back.error, undefined)
    assert.equal(back.wrong, 'vault/bad-passphrase')
    assert.equal(back.encrypted, true)
    assert.equal(back.appVersion, 'vt-studio')
    assert.equal(back.entries, out.stored)
    assert.equal(back.hrv, out.hrv)
  } finally {
    await s.close()
  }
})

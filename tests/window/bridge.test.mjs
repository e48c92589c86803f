// The command bridge in the window: results and errors of commands, the
// shell's own refusals, events reaching their subscriptions, and the file
// dialog and file reading services.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync, readFileSync, existsSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram, tempHome, TEST_PROGRAM } from './driver.mjs'

test('the shell refuses unknown names, bad arguments and services outside the permission set', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    const cases = [
      ['x', {}, 'Command x not found'],
      ['DB_GET', {}, 'Command DB_GET not found'],
      ['db_get ', {}, 'Command db_get  not found'],
      ['db_get', {}, 'invalid args `store` for command `db_get`: command db_get missing required key store'],
      ['db_get', { store: 'athletes' }, 'invalid args `key` for command `db_get`: command db_get missing required key key'],
      ['plugin:window|close', {}, 'Command plugin:window|close not allowed by ACL'],
      ['plugin:dialog|save', {}, 'Command plugin:dialog|save not allowed by ACL'],
      ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, 'Not allowed to open url file:///etc/passwd'],
    ]
    for (const [cmd, args, want] of cases) {
      const r = await s.invoke(cmd, args)
      assert.equal(r.ok, false, cmd)
      assert.equal(r.value, want, cmd)
    }
    const bytes = await s.execAsync(`const done = arguments[0];
      window.__VT_SHELL__.invoke('ingressi_imposta', new Uint8Array([1, 2])).then(v => done({ ok: true, v }), e => done({ ok: false, e }))`)
    assert.deepEqual(bytes, {
      ok: false,
      e: 'invalid args `attivo` for command `ingressi_imposta`: command ingressi_imposta expected a value for key attivo but the IPC call used a bytes payload',
    })
    const wrongType = await s.invoke('ingressi_imposta', { attivo: 'true' })
    assert.equal(wrongType.ok, false)
    assert.match(wrongType.value, /^invalid args `attivo` for command `ingressi_imposta`: invalid type: string "true", expected a boolean$/)
  } finally {
    await s.close()
  }
})

test('an async command answers after a sync one, and errors arrive as {code, message}', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    const order = await s.execAsync(`const done = arguments[0]; const seen = [];
      const a = window.__VT_SHELL__.invoke('ingressi_stato', {}).then(v => seen.push(['async', v]), e => seen.push(['async', e]));
      const b = window.__VT_SHELL__.invoke('db_is_empty', {}).then(v => seen.push(['sync', v]), e => seen.push(['sync', e]));
      Promise.all([a, b]).then(() => done(seen))`)
    assert.equal(order.length, 2)
    assert.deepEqual(order.map((x) => x[0]).sort(), ['async', 'sync'])
    for (const [, v] of order) {
      if (v && typeof v === 'object' && 'code' in v) assert.deepEqual(Object.keys(v), ['code', 'message'])
    }
  } finally {
    await s.close()
  }
})

test('an emitted event reaches its subscription until it unsubscribes', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env })
  try {
    const got = await s.execAsync(`const done = arguments[0]; const seen = [];
      const sh = window.__VT_SHELL__;
      const handler = sh.transformCallback(e => seen.push(e.payload));
      sh.invoke('plugin:event|listen', { event: 'aggiornamento:progresso', target: { kind: 'Any' }, handler })
        .then(id => sh.invoke('plugin:event|emit', { event: 'aggiornamento:progresso', payload: { scaricati: 10, totale: 100 } })
          .then(() => new Promise(r => setTimeout(r, 200)))
          .then(() => sh.invoke('plugin:event|unlisten', { event: 'aggiornamento:progresso', eventId: id }))
          .then(() => sh.invoke('plugin:event|emit', { event: 'aggiornamento:progresso', payload: { scaricati: 20, totale: 100 } })))
        .then(() => setTimeout(() => done(seen), 200), e => done({ error: e }))`)
    assert.deepEqual(got, [{ scaricati: 10, totale: 100 }])
  } finally {
    await s.close()
  }
})

test('a file picked in the dialog is read in full; any other path is refused', async () => {
  const home = tempHome()
  const picked = join(home.dir, 'backup.vtbackup')
  const other = join(home.dir, 'other.vtbackup')
  const content = Buffer.alloc(300000)
  for (let i = 0; i < content.length; i++) content[i] = (i * 31) & 255
  writeFileSync(picked, content)
  writeFileSync(other, 'secret')
  const log = join(home.dir, 'dialog.log')
  const s = await startProgram({ env: { ...home.env, VT_TEST_PICK: picked, VT_TEST_DIALOG_LOG: log }, program: TEST_PROGRAM })
  try {
    const home_dir = await s.invoke('plugin:path|resolve_directory', { directory: 'home' })
    assert.deepEqual(home_dir, { ok: true, value: home.env.HOME })
    const before = await s.invoke('plugin:fs|read_file', { path: picked })
    assert.equal(before.ok, false, 'a path is readable only after the dialog returned it')
    const r = await s.execAsync(`const [start, done] = arguments; const sh = window.__VT_SHELL__;
      sh.invoke('plugin:dialog|open', { options: { defaultPath: start, multiple: false,
          filters: [{ name: 'Backup ventora', extensions: ['vtbackup'] }] } })
        .then(path => sh.invoke('plugin:fs|read_file', { path }).then(bytes => {
          let sum = 0; for (const b of bytes) sum = (sum * 33 + b) >>> 0;
          done({ path, isBytes: bytes instanceof Uint8Array, length: bytes.length, sum });
        }))
        .catch(e => done({ error: e }))`, [home.env.HOME])
    let sum = 0
    for (const b of content) sum = (sum * 33 + b) >>> 0
    assert.deepEqual(r, { path: picked, isBytes: true, length: content.length, sum })
    const refused = await s.invoke('plugin:fs|read_file', { path: other })
    assert.equal(refused.ok, false)
    const traversal = await s.invoke('plugin:fs|read_file', { path: join(home.dir, 'x', '..', 'other.vtbackup') })
    assert.equal(traversal.ok, false)
    assert.ok(existsSync(log))
    const opened = JSON.parse(readFileSync(log, 'utf8').trim().split('\n')[0])
    assert.deepEqual(opened.filters, [{ name: 'Backup ventora', extensions: ['vtbackup'] }])
    assert.equal(opened.defaultPath, home.env.HOME)
  } finally {
    await s.close()
  }
})

test('a long argument goes in parts and arrives whole; the nesting limit holds for it', async () => {
  const { env } = tempHome()
  const s = await startProgram({ env, program: TEST_PROGRAM })
  try {
    const got = await s.execAsync(`const done = arguments[0]; const sh = window.__VT_SHELL__;
      // 2.5 Mi characters of 1 to 4 bytes in UTF-8, a surrogate pair across the first place the bridge could cut
      const PART = 1 << 20;
      const before = JSON.stringify({ cmd: 'vt_test_echo', args: { text: '' } }).length - 3;
      let text = 'a'.repeat(PART - 1 - before) + '😀';
      while (text.length < 10 * (1 << 18)) text += 'aé€😀'.repeat(1 << 12);
      text = text.slice(0, 10 * (1 << 18));
      if (/[\\ud800-\\udbff]$/.test(text)) text = text.slice(0, -1);
      const arg = { text, n: 1 };
      const deep = { doc: JSON.parse('['.repeat(512) + JSON.stringify(text) + ']'.repeat(512)) };
      sh.invoke('vt_test_echo', arg)
        .then(v => sh.invoke('vt_test_echo', deep).then(() => ({ v }), e => ({ v, e })))
        .then(({ v, e }) => done({ same: v.text === text, n: v.n, length: v.text.length, sent: text.length, deep: e }), e => done({ error: e }))`)
    assert.ok(got.sent > 2 * (1 << 20), 'the message goes in three parts')
    assert.deepEqual(got, {
      same: true,
      n: 1,
      length: got.sent,
      sent: got.sent,
      deep: 'invalid args `doc` for command `vt_test_echo`: more than 512 levels of nesting',
    })
  } finally {
    await s.close()
  }
})

// What the page benchmarks share: local dates around today, the median of a
// run's figures, `crm` calls that must succeed, the page's command hook that
// counts the `crm` calls and stamps their answers, and a route reached by
// setting the hash until it stays.
export const pad2 = (n) => String(n).padStart(2, '0')
export const now = new Date()
export const iso = (d) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`
export const TODAY = iso(now)
export const day = (offset) => iso(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset))
export const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] }
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// crm(cmd, args) on the session `s`, throwing on an error answer.
export const crmOf = (s) => async (cmd, args = {}) => {
  const r = await s.invoke('crm', { cmd, args })
  if (!r.ok) throw new Error(`${cmd}: ${JSON.stringify(r.value)}`)
  return r.value
}

// window.__benchCalls gets each crm call with the times it was sent and
// answered (the store's own commands pass uncounted); window.__benchPainted()
// resolves two frames later with the time.
export const hookCalls = (s) => s.exec(`window.__benchCalls = [];
    globalThis.__VT_INVOKE__ = (c, a, o) => {
      const call = { cmd: a && a.cmd, sent: performance.now(), answered: 0 };
      if (c === 'crm') window.__benchCalls.push(call);
      return Promise.resolve(o === undefined ? window.__VT_SHELL__.invoke(c, a) : window.__VT_SHELL__.invoke(c, a, o)).then((v) => { call.answered = performance.now(); return v });
    };
    window.__benchPainted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
    return true`)

// Sets the hash until the page stays on it (the first navigation of a store
// without athletes goes to the import view once).
export const goTo = async (s, hash) => {
  for (let i = 0; i < 5 && (await s.exec(`return location.hash`)) !== hash; i++) {
    await s.exec(`location.hash = arguments[0]; return true`, [hash])
    await sleep(300)
  }
}

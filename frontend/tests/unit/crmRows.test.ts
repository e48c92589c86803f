// @vitest-environment node
// The front-end's sub-commands against the back-end's table: the names that
// the group functions send, and the exported list, compared with what the
// back-end's test program vt_crm_rows prints (one row name a line).
import { execFileSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterEach, describe, expect, it } from 'vitest'
import { api, crmSubCommands } from '../../src/crm'

const repoRoot = fileURLToPath(new URL('../../..', import.meta.url))
const program = resolve(repoRoot, process.env.VT_CRM_ROWS || 'build/tests/vt_crm_rows')

/** The back-end's sub-command names, as its table prints them. */
function backEndNames(): string[] {
  if (!existsSync(program)) {
    throw new Error(`${program} is missing: build the back-end first `
      + '(cmake -S . -B build -G Ninja && ninja -C build vt_crm_rows, in the repository root), '
      + 'or point VT_CRM_ROWS at the program')
  }
  return execFileSync(program, { encoding: 'utf8' }).split('\n').filter((line) => line !== '')
}

type Call = (...a: unknown[]) => Promise<unknown>

/** Each group function called once without arguments: function → the sub-command it sent. */
async function namesSentByTheFunctions(): Promise<Map<string, string[]>> {
  const sent: string[] = []
  ;(globalThis as any).__VT_INVOKE__ = async (_name: string, payload: { cmd: string }) => {
    sent.push(payload.cmd)
    return null
  }
  const byName = new Map<string, string[]>()
  for (const [group, fns] of Object.entries(api)) {
    if (typeof fns !== 'object') continue
    for (const [fn, call] of Object.entries(fns as Record<string, Call>)) {
      sent.length = 0
      await call()
      expect(sent, `${group}.${fn}`).toHaveLength(1)
      byName.set(sent[0], [...(byName.get(sent[0]) ?? []), `${group}.${fn}`])
    }
  }
  return byName
}

const differences = (a: Iterable<string>, b: Iterable<string>) => {
  const left = new Set(a)
  const right = new Set(b)
  return {
    onlyInTheBackEnd: [...left].filter((n) => !right.has(n)).sort(),
    onlyInTheFrontEnd: [...right].filter((n) => !left.has(n)).sort(),
  }
}

afterEach(() => {
  delete (globalThis as any).__VT_INVOKE__
})

describe('sub-commands of the front-end and of the back-end', () => {
  it('the group functions send each row of the back-end\'s table, one function per row', async () => {
    const backEnd = backEndNames()
    const sent = await namesSentByTheFunctions()
    const diff = differences(backEnd, sent.keys())
    expect(diff).toEqual({ onlyInTheBackEnd: [], onlyInTheFrontEnd: [] })
    const shared = [...sent].filter(([, fns]) => fns.length > 1)
    expect(shared, 'sub-commands sent by more than one function').toEqual([])
  })

  it('the exported list names the same sub-commands as the back-end\'s table', () => {
    const diff = differences(backEndNames(), crmSubCommands)
    expect(diff).toEqual({ onlyInTheBackEnd: [], onlyInTheFrontEnd: [] })
    expect(new Set(crmSubCommands).size, 'names listed twice').toBe(crmSubCommands.length)
  })
})

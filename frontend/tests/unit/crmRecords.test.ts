// @vitest-environment node
// The record types of `crm/records.ts` against the back-end's field tables:
// every field's JSON name and JSON type, both ways, compared with what the
// back-end's test program vt_crm_shapes prints (each record's fields in table
// order with their types and presence classes). The types are read from the
// TypeScript source with the compiler's parser.
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import ts from 'typescript'
import { describe, expect, it } from 'vitest'

const repoRoot = fileURLToPath(new URL('../../..', import.meta.url))
const program = resolve(repoRoot, process.env.VT_CRM_SHAPES || 'build/tests/vt_crm_shapes')
const recordsFile = resolve(repoRoot, 'frontend/src/crm/records.ts')

type Presence = 'required' | 'optional' | 'optional-in-place' | 'defaulted' | 'omitted-when-none'
type BackEndField = { name: string; type: string; presence: Presence; withOptionalPart?: boolean }
type FrontEndField = { name: string; type: string; optional: boolean }

/** The back-end's records as vt_crm_shapes prints them. */
function backEndRecords(): Record<string, BackEndField[]> {
  if (!existsSync(program)) {
    throw new Error(`${program} is missing: build the back-end first `
      + '(cmake -S . -B build -G Ninja && ninja -C build tests/vt_crm_shapes, in the repository root), '
      + 'or point VT_CRM_SHAPES at the program')
  }
  return JSON.parse(execFileSync(program, { encoding: 'utf8' }))
}

// Types of records.ts that describe no back-end record, each with the reason.
const frontEndOnly: Record<string, string> = {
  PlanRules: 'the free-form rules object of a plan (a JSON value to the back-end)',
  CrmSettingsInput: 'derived from CrmSettings: the settings argument with its defaults left out',
  BackupRow: 'one row of the export document, whose columns follow the stored tables',
  BackupDocument: 'the export document, written by the backup code rather than from a field table',
  BookingCheck: 'the answer of the booking check: the list of reasons of its handler, put under "reasons" by its table row',
}
// Types that stand for any JSON value where the back-end keeps one unchanged.
const anyJson = new Set(['PlanRules', 'BackupRow'])

// Back-end argument records that the client writes inline in its calls
// (`crm/index.ts`) instead of naming a type for them.
const writtenInline = [
  'AthleteKey', 'BookingArg', 'Cancel', 'CertArg', 'ConflictsArg', 'CopyArg', 'CourseData', 'DateArg', 'Id',
  'IdMaybeToday', 'IdToday', 'ImpactArg', 'Import', 'InstructorData', 'LessonArg', 'Link', 'ListArg', 'MemberData',
  'MemberId', 'MemberPin', 'MemberToday', 'MonthRange', 'NoShow', 'RangeArg', 'Renew', 'Resume', 'RoomData', 'Search',
  'Sell', 'SeriesDelete', 'SeriesUpdate', 'SetDone', 'SettingsArg', 'Stamps', 'SubscriptionData', 'Suspend',
  'TodayOnly', 'VisitArg', 'VisitsOfArg', 'Window',
]

/** A type node as a JSON type: number, string, boolean, any, a record name, T[] and T | null. */
function jsonType(node: ts.TypeNode): string {
  if (ts.isParenthesizedTypeNode(node)) return jsonType(node.type)
  if (ts.isUnionTypeNode(node)) {
    const parts = [...new Set(node.types.map(jsonType))]
    const rest = parts.filter((p) => p !== 'null')
    return rest.join(' | ') + (rest.length < parts.length ? ' | null' : '')
  }
  if (ts.isArrayTypeNode(node)) {
    const inner = jsonType(node.elementType)
    return inner.includes(' ') ? `(${inner})[]` : `${inner}[]`
  }
  if (ts.isLiteralTypeNode(node)) {
    if (node.literal.kind === ts.SyntaxKind.NullKeyword) return 'null'
    if (ts.isStringLiteral(node.literal)) return 'string'
    if (ts.isNumericLiteral(node.literal)) return 'number'
    return 'boolean'
  }
  if (ts.isTypeReferenceNode(node)) {
    const name = node.typeName.getText()
    if (name === 'Array' && node.typeArguments?.length === 1) return jsonType(ts.factory.createArrayTypeNode(node.typeArguments[0]))
    return anyJson.has(name) ? 'any' : name
  }
  switch (node.kind) {
    case ts.SyntaxKind.NumberKeyword: return 'number'
    case ts.SyntaxKind.StringKeyword: return 'string'
    case ts.SyntaxKind.BooleanKeyword: return 'boolean'
    case ts.SyntaxKind.UnknownKeyword:
    case ts.SyntaxKind.AnyKeyword: return 'any'
    default: return `<${node.getText()}>`
  }
}

/** The exported types of records.ts: interfaces with their fields (bases included), other types by name. */
function frontEndRecords() {
  const text = readFileSync(recordsFile, 'utf8')
  const sf = ts.createSourceFile('records.ts', text, ts.ScriptTarget.ES2022, true)
  const interfaces = new Map<string, ts.InterfaceDeclaration>()
  const others: string[] = []
  for (const st of sf.statements) {
    const exported = ts.canHaveModifiers(st) && (ts.getModifiers(st) ?? []).some((m) => m.kind === ts.SyntaxKind.ExportKeyword)
    if (ts.isInterfaceDeclaration(st) && exported) interfaces.set(st.name.text, st)
    else if (ts.isTypeAliasDeclaration(st) && exported) others.push(st.name.text)
  }
  const fieldsOf = (name: string, allOptional: boolean): FrontEndField[] => {
    const decl = interfaces.get(name)
    if (!decl) throw new Error(`records.ts: no interface ${name} to extend`)
    const out: FrontEndField[] = []
    for (const clause of decl.heritageClauses ?? []) {
      for (const base of clause.types) {
        const baseName = base.expression.getText()
        if (baseName === 'Partial' && base.typeArguments?.length === 1) {
          out.push(...fieldsOf(base.typeArguments[0].getText(), true))
        } else {
          out.push(...fieldsOf(baseName, allOptional))
        }
      }
    }
    for (const m of decl.members) {
      if (!ts.isPropertySignature(m) || !m.type) continue
      const field = { name: m.name.getText(), type: jsonType(m.type), optional: allOptional || m.questionToken !== undefined }
      const i = out.findIndex((f) => f.name === field.name)
      if (i >= 0) out[i] = field
      else out.push(field)
    }
    return out
  }
  const records = new Map<string, FrontEndField[]>()
  for (const name of interfaces.keys()) records.set(name, fieldsOf(name, false))
  return { records, others }
}

/** What a back-end field must look like in TypeScript: its JSON type, and whether the key may be left out. */
function expected(f: BackEndField): { type: string; optional: boolean | 'either' } {
  const type = f.type.replace(/\binteger\b/g, 'number')
  // The keys of a folded part that may be none are left out with it.
  if (f.withOptionalPart && f.presence !== 'omitted-when-none') return { type, optional: true }
  // A key left out when none is never null: `key?: T`.
  if (f.presence === 'omitted-when-none') return { type: type.replace(/ \| null$/, ''), optional: true }
  if (f.presence === 'required') return { type, optional: false }
  // Optional and defaulted keys: written always in results, left out at will in arguments.
  return { type, optional: 'either' }
}

describe('record types of the front-end and of the back-end', () => {
  const backEnd = backEndRecords()
  const { records: frontEnd, others } = frontEndRecords()

  it('every type of records.ts is a back-end record or is listed as the front-end\'s own, and the reverse', () => {
    const frontNames = [...frontEnd.keys(), ...others]
    expect(frontNames.filter((n) => !(n in backEnd) && !(n in frontEndOnly)).sort(), 'types without a back-end record').toEqual([])
    expect(Object.keys(frontEndOnly).filter((n) => n in backEnd || !frontNames.includes(n)).sort(),
      'listed as the front-end\'s own, but a back-end record or gone').toEqual([])
    expect(Object.keys(backEnd).filter((n) => !frontNames.includes(n) && !writtenInline.includes(n)).sort(),
      'back-end records without a type').toEqual([])
    expect(writtenInline.filter((n) => !(n in backEnd) || frontNames.includes(n)).sort(),
      'listed as written inline, but not a back-end record or typed').toEqual([])
  })

  it('every back-end record with a type has the same field names, both ways', () => {
    const differences: Record<string, { onlyInTheBackEnd: string[]; onlyInTheFrontEnd: string[] }> = {}
    for (const [name, fields] of frontEnd) {
      if (!(name in backEnd)) continue
      const back = new Set(backEnd[name].map((f) => f.name))
      const front = new Set(fields.map((f) => f.name))
      const onlyInTheBackEnd = [...back].filter((n) => !front.has(n)).sort()
      const onlyInTheFrontEnd = [...front].filter((n) => !back.has(n)).sort()
      if (onlyInTheBackEnd.length || onlyInTheFrontEnd.length) differences[name] = { onlyInTheBackEnd, onlyInTheFrontEnd }
    }
    expect(differences).toEqual({})
  })

  it('every shared field has the same JSON type, and may be left out only where the back-end allows it', () => {
    const wrong: string[] = []
    for (const [name, fields] of frontEnd) {
      if (!(name in backEnd)) continue
      const front = new Map(fields.map((f) => [f.name, f]))
      for (const b of backEnd[name]) {
        const f = front.get(b.name)
        if (!f) continue
        const want = expected(b)
        if (f.type !== want.type) wrong.push(`${name}.${b.name}: ${f.type}, the back-end's is ${want.type} (${b.presence})`)
        if (want.optional !== 'either' && f.optional !== want.optional) {
          wrong.push(`${name}.${b.name}: ${f.optional ? 'may be left out' : 'always there'}, the back-end's is ${b.presence}`)
        }
      }
    }
    expect(wrong).toEqual([])
  })
})

// The briefs of the written reports: for each report type, the figures that
// the program computed, stated as Italian fact lines, and the data
// fingerprint that tells whether a stored report still fits the data.
import { readinessMethodLabels, type ReadinessMethod } from '../analytics/readiness'
import { addDays, dayKey, dayNumber, isRecord, num } from '../analytics/documents'
import type { TrainingEntry } from '../db'
import type { AthleteReportData } from './reportData'
import type { TwinModel } from './twinModel'

export const REPORT_TYPES = Object.freeze(['summary', 'readiness', 'performance', 'session', 'progression'] as const)
export type BriefType = (typeof REPORT_TYPES)[number]
export type ReportType = BriefType | 'complete'
export const ALL_REPORT_TYPES: readonly ReportType[] = Object.freeze([...REPORT_TYPES, 'complete'])

export const DEFAULT_WINDOW_DAYS = 28
export const NA = 'non disponibile'

export interface ReportBrief {
  type: BriefType
  athleteName: string
  windowDays: number
  dateRange: string
  facts: Record<string, unknown>
  text: string
  dataPoints: number
}

// ---- numbers ---------------------------------------------------------------

/** Half-up rounding to d decimals. */
function roundTo(x: number, d: number): number {
  const f = 10 ** d
  // toPrecision absorbs the binary error of x × f (1.005 × 100 = 100.49999…)
  return Math.round(Number((x * f).toPrecision(12))) / f
}

/** {x:d}: the number with d decimals, "non disponibile" when it is none. */
export function fx(x: unknown, d: number): string {
  const n = num(x)
  if (n == null) return NA
  const r = roundTo(n, d)
  return (Object.is(r, -0) ? 0 : r).toFixed(d)
}

/** {x:int}. */
export const fint = (x: unknown) => fx(x, 0)

/** {x:days}: "1 giorno", "n giorni". */
export function fdays(x: unknown): string {
  const n = num(x)
  if (n == null) return NA
  const r = Math.round(n)
  return `${r} ${r === 1 ? 'giorno' : 'giorni'}`
}

// ---- windows ---------------------------------------------------------------

/** The sessions (cardio and strength with a start) whose day lies in the n days ending on `end`. */
export function sessionsInWindow(data: AthleteReportData, windowDays: number, end: string = data.todayIso): TrainingEntry[] {
  const e = dayNumber(end)
  if (e == null) return []
  const out: TrainingEntry[] = []
  for (const s of data.entries) {
    if (s.kind !== 'cardio' && s.kind !== 'strength') continue
    const day = dayKey(s)
    const d = day ? dayNumber(day) : null
    if (d == null) continue
    if (d > e - windowDays && d <= e) out.push(s)
  }
  return out
}

function inWindow(day: string, windowDays: number, end: string): boolean {
  const d = dayNumber(day)
  const e = dayNumber(end)
  return d != null && e != null && d > e - windowDays && d <= e
}

export function dateRange(windowDays: number, end: string): string {
  return `${addDays(end, -(windowDays - 1))} → ${end}`
}

export interface WeightSummary {
  latestKg: number | null
  deltaKg: number | null
  count: number
  inWindow: boolean
}

export function weightSummary(data: AthleteReportData, windowDays: number, end: string = data.todayIso): WeightSummary {
  const all = data.weight ?? []
  if (all.length === 0) return { latestKg: null, deltaKg: null, count: 0, inWindow: false }
  const win = all.filter((w) => inWindow(w.day, windowDays, end))
  const ref = win.length > 0 ? win : all
  return {
    latestKg: ref[ref.length - 1].weightKg,
    deltaKg: win.length >= 2 ? win[win.length - 1].weightKg - win[0].weightKg : null,
    count: win.length,
    inWindow: win.length > 0,
  }
}

export function weightLine(w: WeightSummary): string {
  if (w.latestKg == null) return `Peso corporeo: ${NA}.`
  const change = w.deltaKg != null ? ` (Δ periodo ${w.deltaKg >= 0 ? '+' : ''}${fx(w.deltaKg, 1)} kg su ${fint(w.count)} misurazioni)` : ''
  const outside = w.inWindow ? '' : ' (ultima disponibile, fuori dal periodo)'
  return `Peso corporeo: ${fx(w.latestKg, 1)} kg${change}${outside}.`
}

// ---- readiness -------------------------------------------------------------

export interface ReadinessFacts {
  method: ReadinessMethod | null
  label: string | null
  methodLabel: string | null
  hrvZ: number | null
  readinessTsb: number | null
  ctl: number | null
  atl: number | null
  tsb: number | null
  acwr: number | null
}

export function readinessFacts(data: AthleteReportData): ReadinessFacts {
  const r = data.readiness ?? null
  const hrvZ = num(r?.hrvZ)
  const method: ReadinessMethod | null = (r?.method as ReadinessMethod) || (hrvZ != null ? 'hrv' : null)
  const chart = method === 'tsb_strength' ? data.pmcCombined : data.pmc
  const p = chart && chart.length > 0 ? chart[chart.length - 1] : null
  const label = r && r.level && r.level !== 'unknown' && r.label ? r.label : null
  return {
    method,
    label,
    methodLabel: method ? readinessMethodLabels[method] ?? null : null,
    hrvZ,
    readinessTsb: method !== 'hrv' ? num(p?.tsb) : null,
    ctl: num(p?.ctl),
    atl: num(p?.atl),
    tsb: num(p?.tsb),
    acwr: num(data.acwrNow),
  }
}

// ---- the five briefs -------------------------------------------------------

interface Built { facts: Record<string, unknown>; lines: string[] }

function summaryBrief(data: AthleteReportData, n: number, today: string): Built {
  const win = sessionsInWindow(data, n, today)
  const cardio = win.filter((s) => s.kind === 'cardio')
  const strength = win.filter((s) => s.kind === 'strength')
  let dist = 0
  let dur = 0
  for (const s of cardio) {
    const p = isRecord(s.payload) ? s.payload : {}
    dist += num(p.distanceM) ?? 0
    dur += num(p.elapsedSec) ?? 0
  }
  const distanceKm = dist > 0 ? dist / 1000 : null
  const durationMin = dur > 0 ? dur / 60 : null
  const cal = data.calendar ?? { totalDays: 0, currentStreak: 0, bestStreak: 0 }
  const rf = readinessFacts(data)
  const w = weightSummary(data, n, today)
  const detail = rf.readinessTsb != null ? `, TSB ${fx(rf.readinessTsb, 1)}` : rf.hrvZ != null ? `, z ${fx(rf.hrvZ, 2)}` : ''
  const lines = [
    `Sessioni nel periodo: ${fint(win.length)} (cardio ${fint(cardio.length)}, forza ${fint(strength.length)}).`,
    distanceKm != null ? `Distanza cardio totale: ${fx(distanceKm, 1)} km.` : `Distanza cardio totale: ${NA}.`,
    durationMin != null ? `Durata totale: ${fint(durationMin)} min.` : `Durata totale: ${NA}.`,
    `Giorni attivi storici: ${fint(cal.totalDays)}; striscia attuale: ${fint(cal.currentStreak)}; record: ${fint(cal.bestStreak)}.`,
    weightLine(w),
    rf.label
      ? `Readiness: ${rf.label} (${rf.methodLabel ?? ''}${detail}); forma TSB ${fx(rf.tsb, 1)}; ACWR ${fx(rf.acwr, 2)}.`
      : `Readiness: ${NA}.`,
  ]
  return {
    facts: { sessions: win.length, cardio: cardio.length, strength: strength.length, distanceKm, durationMin, calendar: cal, readiness: rf, weight: w },
    lines,
  }
}

function readinessBrief(data: AthleteReportData): Built {
  const rf = readinessFacts(data)
  let first: string
  if (!rf.label) first = `Readiness oggi: ${NA}.`
  else if (rf.method === 'hrv') first = `Readiness oggi: ${rf.label} (metodo: ${rf.methodLabel ?? ''}, z=${fx(rf.hrvZ, 2)}).`
  else first = `Readiness oggi: ${rf.label} (metodo: ${rf.methodLabel ?? ''}, TSB=${fx(rf.readinessTsb, 1)}; HRV non affidabile/assente, stima dal carico).`
  return {
    facts: { readiness: rf },
    lines: [
      first,
      `Carico cronico CTL: ${fx(rf.ctl, 1)}; acuto ATL: ${fx(rf.atl, 1)}; forma TSB: ${fx(rf.tsb, 1)}.`,
      `ACWR (carico acuto/cronico): ${fx(rf.acwr, 2)}.`,
    ],
  }
}

function performanceBrief(data: AthleteReportData, n: number, today: string): Built {
  const trend = data.vo2maxTrend ?? []
  const vo2max = trend.length > 0 ? trend[trend.length - 1].vo2max : null
  const aggs = data.strengthAgg ?? []
  const names = aggs.slice(0, 5).map((a) => a.exerciseName).filter((x) => typeof x === 'string' && x !== '')
  const vbt = Array.isArray(data.vbt) ? data.vbt.length : null
  const w = weightSummary(data, n, today)
  return {
    facts: { vo2max, exercises: aggs.length, names, vbt, weight: w },
    lines: [
      `VO2max stimato più recente: ${fx(vo2max, 1)}.`,
      aggs.length > 0
        ? `Esercizi di forza monitorati: ${fint(aggs.length)}${names.length > 0 ? ` (${names.join(', ')})` : ''}.`
        : `Esercizi di forza monitorati: ${NA}.`,
      vbt != null && vbt > 0 ? `Analisi VBT disponibili: ${fint(vbt)}.` : `Analisi VBT disponibili: ${NA}.`,
      weightLine(w),
    ],
  }
}

function sessionBrief(data: AthleteReportData, n: number, today: string): Built {
  const win = sessionsInWindow(data, n, today)
    .slice()
    .sort((a, b) => ((b.startedAt ?? '') < (a.startedAt ?? '') ? -1 : (b.startedAt ?? '') > (a.startedAt ?? '') ? 1 : 0))
    .slice(0, 5)
  const rf = readinessFacts(data)
  const items = win.map((s) => {
    const p = isRecord(s.payload) ? s.payload : {}
    const sport = typeof p.sport === 'string' && p.sport ? p.sport : s.kind
    return { day: dayKey(s) ?? '', sport }
  })
  return {
    facts: { latest: items, readiness: rf },
    lines: [
      `Condizioni attuali — readiness: ${rf.label ?? NA}; forma TSB: ${fx(rf.tsb, 1)}; ACWR: ${fx(rf.acwr, 2)}.`,
      'Ultime sessioni:',
      ...(items.length > 0 ? items.map((i) => `- ${i.day}: ${i.sport}`) : [NA]),
    ],
  }
}

// ---- progression -----------------------------------------------------------

const PHASE_IT: Record<string, string> = { build: 'costruire', maintain: 'mantenere', deload: 'scaricare', return: 'rientro dopo uno stop' }
const CONFIDENCE_IT: Record<string, string> = { high: 'alta', medium: 'media', low: 'bassa' }
const RISK_IT: Record<string, string> = {
  acwr_high: 'carico acuto alto rispetto al cronico',
  acwr_low: 'carico in calo',
  weekly_spike: 'salto di carico settimanale',
  monotony: 'settimana troppo uniforme',
  strain: 'carico e monotonia alti insieme',
  muscle_imbalance: 'squilibrio fra gruppi muscolari',
  density_hard: 'troppe sedute impegnative ravvicinate',
}
const GOAL_IT: Record<string, string> = { strength: 'forza', hypertrophy: 'ipertrofia', fatloss: 'dimagrimento', endurance: 'resistenza', general: 'generale' }
const LEVEL_IT: Record<string, string> = { beginner: 'principiante', intermediate: 'intermedio', advanced: 'avanzato' }
const word = (table: Record<string, string>, v: unknown) => (v == null ? '' : table[String(v)] ?? String(v))

function reasonText(r: { code: string; values?: Record<string, unknown> }): string {
  const v = r.values ?? {}
  switch (r.code) {
    case 'age': return `l'atleta ha ${fint(v.age)} anni, quindi lo scarico torna ogni ${fint(v.weeks)} settimane invece che ogni 4`
    case 'age_unknown': return "l'età dell'atleta non è disponibile, quindi valgono i limiti standard"
    case 'confidence': return `l'affidabilità dei dati è ${word(CONFIDENCE_IT, v.level)}, quindi la proposta è più prudente`
    case 'stale': return `l'atleta è fermo da ${fdays(v.days)}`
    default: return r.code
  }
}

const HORIZON = 4

function progressionBrief(data: AthleteReportData, today: string, twin: TwinModel | null): Built {
  if (!twin) return progressionUnavailable(null, null, 999, 'bassa')
  const state = twin.buildTwinState(data.entries, data.loadSettings, today, data.logsByEntryId, data.exerciseOverrides, data.profile, data.trainingProfile)
  const proposal = twin.proposeProgression(state, null, HORIZON)
  const sessions = twin.simulateBaseline(state, proposal.weeklyScale, HORIZON)
  const projection = twin.projectTwin(state, sessions, HORIZON)
  const cur = state.current ?? { ctl: null, tsb: null, acwr: null }
  const gap = state.confidence?.gapDays
  const confidence = word(CONFIDENCE_IT, state.confidence?.level)
  const available = (projection.weeks ?? []).some((w) => (num(w.load) ?? 0) > 0)
  if (!available) return progressionUnavailable(cur.ctl, cur.tsb, gap, confidence)

  const limits = proposal.limits
  const phase = proposal.suggested
  const history = twin.recentWeeklyLoads(state, HORIZON).slice().reverse()
  const weeks = proposal.weeks.map((pw, i) => {
    const projected = projection.weeks?.[i]
    const load = num(projected?.load) ?? 0
    const t = twin.toleratedLoad(history)
    const isNew = !(t != null && t > 0) || load > t
    const change = t != null && t > 0 ? ((load - t) / t) * 100 : null
    history.push(load)
    return { index: pw.index, load, deload: !!pw.deload, isNew, change, acwr: num(projected?.acwrEnd) }
  })
  let why: string
  switch (phase) {
    case 'return': why = `l'atleta è fermo da ${fdays(gap)}, quindi si riparte da una frazione del carico abituale`; break
    case 'deload': why = `la forma o il carico acuto lo richiedono: TSB ${fx(cur.tsb, 1)}, ACWR ${fx(cur.acwr, 2)} contro un limite di ${fx(limits.maxAcwr, 2)}`; break
    case 'maintain': why = "i dati sull'atleta sono ancora pochi per proporre di salire"; break
    default: why = `non ci sono stop recenti (${fdays(gap)} dall'ultima seduta), il TSB è ${fx(cur.tsb, 1)} e quindi nella norma, l'ACWR è ${fx(cur.acwr, 2)} sotto il limite di ${fx(limits.maxAcwr, 2)}, e l'affidabilità dei dati è ${confidence}`
  }
  const reasons = (limits.reasons ?? []).map(reasonText)
  const lines = [
    `Fase di carico proposta dal gemello digitale: ${word(PHASE_IT, phase)}.`,
    `Il gemello ha scelto questa fase perché ${why}. Questa è la sola ragione della scelta: la fase NON dipende dall'obiettivo di allenamento dichiarato dall'atleta, che il modello riporta solo come contesto.`,
    `Stato di oggi — CTL: ${fx(cur.ctl, 1)}; TSB: ${fx(cur.tsb, 1)}; ACWR: ${fx(cur.acwr, 2)}; tempo dall'ultima seduta: ${fdays(gap)}; affidabilità dei dati: ${confidence}.`,
    `Limiti applicati a questa proposta — rampa massima ${fx(limits.maxWeeklyRamp * 100, 1)}% a settimana; scarico ogni ${fint(limits.deloadEvery)} settimane; ACWR massimo ${fx(limits.maxAcwr, 2)}. Ragioni: ${reasons.length > 0 ? reasons.join('; ') : 'nessuna, valgono i limiti standard'}.`,
    `Progressione su ${fint(HORIZON)} settimane:`,
    ...weeks.map((w) => {
      const what = w.deload
        ? 'settimana di scarico'
        : w.isNew && w.change != null
          ? `carico nuovo, +${fint(w.change)}% sul massimo già tollerato`
          : 'carico già tollerato di recente'
      return `- settimana ${w.index}: carico ${fint(w.load)}; ${what}; ACWR previsto ${fx(w.acwr, 2)}`
    }),
    proposal.attempts.length > 0
      ? `Il modello ha dovuto ridurre la rampa ${proposal.attempts.length} volta/e perché la proiezione accendeva un indicatore di rischio.`
      : 'La proposta non ha richiesto correzioni: nessun indicatore di rischio governabile si accende sulla proiezione.',
    proposal.residual.length > 0
      ? `Restano accesi indicatori che il modello non è riuscito a spegnere: ${proposal.residual.map((r) => `${word(RISK_IT, r.code)} alla settimana ${r.week}`).join('; ')}.`
      : 'Nessun indicatore rimasto acceso.',
    goalLine(data.trainingProfile),
  ]
  return { facts: { phase, weeks, limits, attempts: proposal.attempts.length, residual: proposal.residual, current: cur, confidence, gapDays: gap }, lines }
}

function goalLine(tp: unknown): string {
  if (!isRecord(tp) || tp.goal == null || tp.goal === '') return "Obiettivo dichiarato dall'atleta: non disponibile."
  const v = (x: unknown) => (x == null || x === '' ? NA : String(x))
  return `Obiettivo dichiarato dall'atleta (contesto, non usato dal modello): ${word(GOAL_IT, tp.goal)}; livello ${tp.level == null || tp.level === '' ? NA : word(LEVEL_IT, tp.level)}; ${v(tp.daysPerWeek)} giorni a settimana; sedute da massimo ${v(tp.sessionMaxMin)} minuti.`
}

function progressionUnavailable(ctl: unknown, tsb: unknown, gap: unknown, confidence: string): Built {
  return {
    facts: { available: false },
    lines: [
      'Il gemello digitale non ha una proposta di carico per questo atleta: nessuna proposta è possibile senza un ritmo di allenamento recente da cui partire.',
      `Stato di oggi — CTL: ${fx(ctl, 1)}; TSB: ${fx(tsb, 1)}; tempo dall'ultima seduta: ${fdays(gap)}; affidabilità dei dati: ${confidence}.`,
    ],
  }
}

export interface BriefOptions {
  windowDays?: number
  todayIso?: string
  twin?: TwinModel | null
}

export function buildBrief(type: string, data: AthleteReportData, options: BriefOptions = {}): ReportBrief {
  const windowDays = options.windowDays ?? DEFAULT_WINDOW_DAYS
  const today = options.todayIso ?? data.todayIso
  let built: Built
  switch (type) {
    case 'summary': built = summaryBrief(data, windowDays, today); break
    case 'readiness': built = readinessBrief(data); break
    case 'performance': built = performanceBrief(data, windowDays, today); break
    case 'session': built = sessionBrief(data, windowDays, today); break
    case 'progression': built = progressionBrief(data, today, options.twin ?? null); break
    default: throw new Error(`unknown brief type: ${type}`)
  }
  return {
    type: type as BriefType,
    athleteName: data.name || NA,
    windowDays,
    dateRange: dateRange(windowDays, today),
    facts: built.facts,
    text: built.lines.join('\n'),
    dataPoints: sessionsInWindow(data, windowDays, today).length,
  }
}

/** "<count>|<latest>|w<weightCount>:<latestKg>" of the window ending today. */
export function dataFingerprint(data: AthleteReportData, windowDays: number): string {
  const win = sessionsInWindow(data, windowDays)
  let latest = ''
  for (const s of win) {
    const v = s.updatedAt || s.startedAt || ''
    if (v > latest) latest = v
  }
  const w = weightSummary(data, windowDays)
  return `${win.length}|${latest}|w${w.count}:${w.latestKg == null ? '' : String(w.latestKg)}`
}

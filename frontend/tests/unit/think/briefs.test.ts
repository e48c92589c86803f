// The fact lines of the five briefs, the prompt around them and the data
// fingerprint, over the fixture athlete and small bundles, with a fixed today.
import { describe, expect, it } from 'vitest'
import { buildBrief, dataFingerprint, fdays, fx, weightLine, weightSummary } from '../../../src/think/briefs'
import { buildPrompt, outputLanguage } from '../../../src/think/prompts'
import type { TwinModel } from '../../../src/think/twinModel'
import { bareBundle, fixtureBundle, TODAY } from './fixtureBundle'

describe('golden briefs of the fixture athlete', () => {
  it('summary, readiness, performance and session', async () => {
    const d = await fixtureBundle()
    const text = (t: string) => buildBrief(t, d).text
    expect(text('summary')).toBe([
      'Sessioni nel periodo: 10 (cardio 6, forza 4).',
      'Distanza cardio totale: 6.4 km.',
      'Durata totale: 30 min.',
      'Giorni attivi storici: 6; striscia attuale: 6; record: 6.',
      'Peso corporeo: 72.0 kg (Δ periodo +0.8 kg su 9 misurazioni).',
      'Readiness: Pronto (carico/forma TSB (cardio + forza, HRV non disponibile), TSB -0.7); forma TSB -0.7; ACWR 4.00.',
    ].join('\n'))
    expect(text('readiness')).toBe([
      'Readiness oggi: Pronto (metodo: carico/forma TSB (cardio + forza, HRV non disponibile), TSB=-0.7; HRV non affidabile/assente, stima dal carico).',
      'Carico cronico CTL: 14.3; acuto ATL: 13.2; forma TSB: -0.7.',
      'ACWR (carico acuto/cronico): 4.00.',
    ].join('\n'))
    expect(text('performance')).toBe([
      'VO2max stimato più recente: 27.6.',
      'Esercizi di forza monitorati: 3 (Panca piana, Rematore, Squat).',
      'Analisi VBT disponibili: non disponibile.',
      'Peso corporeo: 72.0 kg (Δ periodo +0.8 kg su 9 misurazioni).',
    ].join('\n'))
    expect(text('session')).toBe([
      'Condizioni attuali — readiness: Pronto; forma TSB: -0.7; ACWR: 4.00.',
      'Ultime sessioni:',
      '- 2025-03-30: strength',
      '- 2025-03-30: run',
      '- 2025-03-29: strength',
      '- 2025-03-29: running',
      '- 2025-03-28: strength',
    ].join('\n'))
    const b = buildBrief('summary', d)
    expect(b).toMatchObject({ athleteName: 'Ada Rossi', windowDays: 28, dateRange: '2025-03-04 → 2025-03-31', dataPoints: 10 })
    expect(dataFingerprint(d, 28)).toBe('10|2025-03-30T18:18:58.000Z|w9:72')
  })

  it('an HRV readiness reads its z', async () => {
    const d = await fixtureBundle()
    d.readiness = { method: 'hrv', level: 'green', label: 'Pronto', hrvZ: 0.42, tsb: null }
    expect(buildBrief('readiness', d).text.split('\n')[0]).toBe('Readiness oggi: Pronto (metodo: HRV (baseline RMSSD), z=0.42).')
  })

  it('the prompt wraps the brief, and the PERIOD line shows the window also for readiness', async () => {
    const d = await fixtureBundle()
    const b = buildBrief('readiness', d, { windowDays: 42 })
    const lines = buildPrompt('readiness', b, 'it').split('\n')
    expect(lines.slice(0, 4)).toEqual(['ATHLETE: Ada Rossi', 'PERIOD: last 42 days (2025-02-18 → 2025-03-31)', '', 'DATA:'])
    expect(lines.at(-2)).toBe('Write your answer in Italian, in technical but accessible language. Use markdown. Max ~300 words.')
    expect(lines.at(-1)).toBe('Base your answer EXCLUSIVELY on the data provided above. Do not invent or assume information that is not present.')
    expect(() => buildPrompt('complete', b, 'it')).toThrow('unknown prompt type: complete')
    expect(() => buildBrief('nope', d)).toThrow('unknown brief type: nope')
    expect([outputLanguage('tr'), outputLanguage('ru'), outputLanguage('xx')]).toEqual(['Turkish', 'Russian', 'English'])
  })
})

describe('numbers and weights', () => {
  it.each([
    [fx(2.25, 1), '2.3'], [fx(-0.04, 1), '0.0'], [fx(1.005, 2), '1.01'], [fx(null, 1), 'non disponibile'], [fx(NaN, 2), 'non disponibile'],
    [fdays(1), '1 giorno'], [fdays(0.6), '1 giorno'], [fdays(2), '2 giorni'], [fdays(999), '999 giorni'], [fdays(undefined), 'non disponibile'],
  ])('%s → %s', (got, want) => expect(got).toBe(want))

  const w = (days: Array<[string, number]>) => bareBundle(['2025-03-30', '2025-03-29'], { weight: days.map(([day, weightKg]) => ({ day, weightKg })) })
  it.each([
    ['none', [], 'Peso corporeo: non disponibile.'],
    ['all before the window', [['2025-01-01', 70], ['2025-01-05', 71.44]], 'Peso corporeo: 71.4 kg (ultima disponibile, fuori dal periodo).'],
    ['one in the window', [['2025-01-01', 70], ['2025-03-20', 71]], 'Peso corporeo: 71.0 kg.'],
    ['a gain of 0', [['2025-03-10', 71], ['2025-03-20', 71]], 'Peso corporeo: 71.0 kg (Δ periodo +0.0 kg su 2 misurazioni).'],
    ['a loss', [['2025-03-10', 72], ['2025-03-15', 71], ['2025-03-20', 70.5]], 'Peso corporeo: 70.5 kg (Δ periodo -1.5 kg su 3 misurazioni).'],
  ] as Array<[string, Array<[string, number]>, string]>)('weight line: %s', (_n, days, want) => {
    expect(weightLine(weightSummary(w(days), 28))).toBe(want)
  })
})

describe('windows and fingerprint', () => {
  it('counts the sessions of the window ending today', () => {
    const d = bareBundle(['2025-03-04', '2025-03-03', '2025-03-31'])
    expect(buildBrief('summary', d).dataPoints).toBe(2)
    expect(buildBrief('summary', d, { windowDays: 29 }).dataPoints).toBe(3)
    expect(buildBrief('session', bareBundle([])).text).toBe('Condizioni attuali — readiness: non disponibile; forma TSB: non disponibile; ACWR: non disponibile.\nUltime sessioni:\nnon disponibile')
  })

  it('changes with a new or updated session and a new weight', () => {
    const d = bareBundle(['2025-03-30', '2025-03-29'])
    const f = dataFingerprint(d, 28)
    expect(f).toBe('2|2025-03-30T08:00:00.000Z|w0:')
    const more = bareBundle(['2025-03-30', '2025-03-29', '2025-03-31'])
    expect(dataFingerprint(more, 28)).not.toBe(f)
    const weighed = { ...d, weight: [{ day: '2025-03-20', weightKg: 70 }] }
    expect(dataFingerprint(weighed, 28)).toBe('2|2025-03-30T08:00:00.000Z|w1:70')
  })
})

/** A twin stand-in that states a fixed proposal. */
function stubTwin(patch: Partial<{ load: number[]; attempts: number; residual: Array<{ week: number; code: string }>; suggested: string }> = {}): TwinModel {
  const load = patch.load ?? [110, 121, 133, 66]
  return {
    buildTwinState: () => ({ current: { ctl: 40.26, atl: 35, tsb: 3.14, acwr: 1.05 }, confidence: { level: 'medium', gapDays: 1 } }),
    proposeProgression: () => ({
      suggested: patch.suggested ?? 'build',
      weeks: [1, 2, 3, 4].map((index) => ({ index, scale: 1, deload: index === 4 })),
      weeklyScale: [1.1, 1.21, 1.331, 0.6655],
      limits: { maxWeeklyRamp: 0.085, maxAcwr: 1.3, deloadEvery: 4, reasons: [{ code: 'age_unknown' }, { code: 'confidence', values: { level: 'medium' } }] },
      attempts: Array.from({ length: patch.attempts ?? 0 }, () => ({})),
      residual: patch.residual ?? [],
    }),
    simulateBaseline: () => [],
    projectTwin: () => ({ weeks: load.map((l, i) => ({ index: i + 1, load: l, acwrEnd: 1 + i / 10 })) }),
    recentWeeklyLoads: () => [100, 100, 90, 80],
    toleratedLoad: (loads) => Math.max(...loads.slice(-4)),
  }
}

describe('progression brief', () => {
  it('states the proposal of the twin', async () => {
    const d = await fixtureBundle('vault-ada-0001', { trainingProfile: { goal: 'strength', level: 'advanced', daysPerWeek: 4 } })
    expect(buildBrief('progression', d, { twin: stubTwin({ attempts: 1, residual: [{ week: 2, code: 'acwr_high' }] }) }).text).toBe([
      'Fase di carico proposta dal gemello digitale: costruire.',
      "Il gemello ha scelto questa fase perché non ci sono stop recenti (1 giorno dall'ultima seduta), il TSB è 3.1 e quindi nella norma, l'ACWR è 1.05 sotto il limite di 1.30, e l'affidabilità dei dati è media. Questa è la sola ragione della scelta: la fase NON dipende dall'obiettivo di allenamento dichiarato dall'atleta, che il modello riporta solo come contesto.",
      "Stato di oggi — CTL: 40.3; TSB: 3.1; ACWR: 1.05; tempo dall'ultima seduta: 1 giorno; affidabilità dei dati: media.",
      "Limiti applicati a questa proposta — rampa massima 8.5% a settimana; scarico ogni 4 settimane; ACWR massimo 1.30. Ragioni: l'età dell'atleta non è disponibile, quindi valgono i limiti standard; l'affidabilità dei dati è media, quindi la proposta è più prudente.",
      'Progressione su 4 settimane:',
      '- settimana 1: carico 110; carico nuovo, +10% sul massimo già tollerato; ACWR previsto 1.00',
      '- settimana 2: carico 121; carico nuovo, +10% sul massimo già tollerato; ACWR previsto 1.10',
      '- settimana 3: carico 133; carico nuovo, +10% sul massimo già tollerato; ACWR previsto 1.20',
      '- settimana 4: carico 66; settimana di scarico; ACWR previsto 1.30',
      'Il modello ha dovuto ridurre la rampa 1 volta/e perché la proiezione accendeva un indicatore di rischio.',
      'Restano accesi indicatori che il modello non è riuscito a spegnere: carico acuto alto rispetto al cronico alla settimana 2.',
      "Obiettivo dichiarato dall'atleta (contesto, non usato dal modello): forza; livello avanzato; 4 giorni a settimana; sedute da massimo non disponibile minuti.",
    ].join('\n'))
  })

  it('is the two-line form without a projected load', () => {
    const twin = stubTwin({ load: [0, 0, 0, 0] })
    twin.buildTwinState = () => ({ current: { ctl: 0, tsb: 0, acwr: null }, confidence: { level: 'low', gapDays: 999 } })
    expect(buildBrief('progression', bareBundle([]), { twin }).text).toBe([
      'Il gemello digitale non ha una proposta di carico per questo atleta: nessuna proposta è possibile senza un ritmo di allenamento recente da cui partire.',
      "Stato di oggi — CTL: 0.0; TSB: 0.0; tempo dall'ultima seduta: 999 giorni; affidabilità dei dati: bassa.",
    ].join('\n'))
  })
  it('uses today of the bundle', () => expect(bareBundle([]).todayIso).toBe(TODAY))
})

describe('progression brief over the twin', () => {
  it('the fixture athlete gets a proposal of four weeks; an athlete without sessions the two-line form', async () => {
    const { loadTwinModel } = await import('../../../src/think/twinLink')
    const twin = await loadTwinModel()
    const d = await fixtureBundle('vault-ada-0001', {}, '2025-03-31')
    const lines = buildBrief('progression', d, { twin }).text.split('\n')
    expect(lines[0]).toMatch(/^Fase di carico proposta dal gemello digitale: (costruire|mantenere|scaricare|rientro dopo uno stop)\.$/)
    expect(lines.filter((l) => l.startsWith('- settimana ')).length).toBe(4)
    expect(lines.at(-1)).toBe("Obiettivo dichiarato dall'atleta (contesto, non usato dal modello): resistenza; livello intermedio; 4 giorni a settimana; sedute da massimo 60 minuti.")
    expect(buildBrief('progression', bareBundle([]), { twin }).text.split('\n')[1]).toBe(
      "Stato di oggi — CTL: 0.0; TSB: 0.0; tempo dall'ultima seduta: 999 giorni; affidabilità dei dati: bassa.",
    )
  })
})

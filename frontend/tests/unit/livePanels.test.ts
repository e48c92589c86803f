import { describe, expect, it, vi } from 'vitest'

// uPlot asks for the pixel ratio's media query when it loads.
vi.hoisted(() => {
  if (typeof window.matchMedia !== 'function')
    window.matchMedia = ((q: string) => ({ matches: false, media: q, addListener() {}, removeListener() {}, addEventListener() {}, removeEventListener() {} })) as any
})
import { mount } from '@vue/test-utils'
import { i18n } from '../../src/i18n'
import { normalizeRoomStats } from '../../src/services/roomObserver'
import LiveTopBar from '../../src/views/live/LiveTopBar.vue'
import LiveStrengthPanel from '../../src/views/live/LiveStrengthPanel.vue'
import LiveCardioPanel from '../../src/views/live/LiveCardioPanel.vue'
import { addSeriesPoint, emptySeries } from '../../src/views/live/liveModel'

const global = { plugins: [i18n], stubs: { RouterLink: { props: ['to'], template: '<a :href="to"><slot /></a>' }, LiveSeriesChart: true, LiveMap: true } }

const topBar = (props: Record<string, unknown>) =>
  mount(LiveTopBar, {
    global,
    props: {
      vaultId: 'v1', athleteName: '', phase: 'live', sessionKind: null, cardioMode: null, latest: null,
      peerTalking: false, micMuted: true, micError: null, ...props,
    },
  })

describe('live top bar', () => {
  it.each([
    [{ micMuted: true }, 'Unmute', false, 'true'],
    [{ micMuted: false }, 'Mute', false, 'false'],
    [{ micError: 'MIC_DENIED' }, 'No audio', true, 'false'],
    [{ micError: 'MIC_UNAVAILABLE', micMuted: false }, 'No audio', true, 'false'],
  ])('the microphone button with %j reads %s', (props, label, disabled, red) => {
    const b = topBar(props).get('[data-testid="live-mic"]')
    expect(b.text()).toBe(label)
    expect((b.element as HTMLButtonElement).disabled).toBe(disabled)
    expect(b.attributes('data-muted')).toBe(red)
    expect(b.attributes('title')).toBe('Microphone')
  })
  it('names the athlete, the kind, the phase, the time and the calories', () => {
    const w = topBar({
      athleteName: 'Giulia', sessionKind: 'cardio', cardioMode: 'treadmill', phase: 'waiting', peerTalking: true,
      latest: normalizeRoomStats({ elapsedSec: 3725, calories: 88.6 }),
    })
    expect(w.get('[data-testid="live-athlete"]').attributes('href')).toBe('/a/v1')
    expect(w.get('[data-testid="live-athlete"]').text()).toBe('Giulia')
    expect(w.get('[data-testid="live-kind"]').text()).toBe('TREADMILL')
    expect(w.get('[data-testid="live-phase"]').text()).toBe('Waiting')
    expect(w.get('[data-testid="live-phase"]').attributes('data-tone')).toBe('warn')
    expect(w.get('[data-testid="live-elapsed"]').text()).toBe('01:02:05')
    expect(w.get('[data-testid="live-kcal"]').text()).toBe('89 kcal')
    expect(w.get('[data-testid="live-talking"]').text()).toBe('Speaking')
    expect(topBar({}).get('[data-testid="live-athlete"]').text()).toBe('Athlete')
  })
})

describe('live panels', () => {
  it('the strength step card, tiles and timeline, with "–" for what is missing', () => {
    const stats = normalizeRoomStats({
      kind: 'strength', elapsedSec: 125, hr: null, workoutName: 'Upper A', stepIndex: 1, totalSteps: 4, currentStepName: 'Bench press',
      currentStepType: 'Rest', currentStepElapsedSec: 3700, setIndex: 2, setTotal: 4, repsDone: 6, loadKg: 80, effortValue: 8,
    })
    const series = emptySeries()
    addSeriesPoint(series, stats)
    const w = mount(LiveStrengthPanel, { global, props: { stats, series, hasHr: false, revision: 1 } })
    expect(w.get('[data-testid="live-step"]').classes()).toContain('resting')
    expect(w.get('[data-testid="live-step-tag"]').text()).toBe('Rest 61:40')
    expect(w.get('[data-testid="live-step-name"]').text()).toBe('Bench press')
    expect(w.text()).toContain('Current exercise · step 2/4')
    expect(w.get('[data-testid="live-set"]').text()).toBe('2/4')
    expect(w.get('[data-testid="live-reps"]').text()).toBe('6/–')
    expect(w.get('[data-testid="live-load"]').text()).toBe('80 kg')
    expect(w.get('[data-testid="live-effort"]').text()).toBe('8')
    expect(w.get('[data-testid="live-tile-time"]').text()).toBe('02:05')
    expect(w.get('[data-testid="live-tile-kcal"]').text()).toBe('0')
    expect(w.get('[data-testid="live-tile-hr"]').text()).toBe('–')
    expect(w.findAll('live-series-chart-stub')).toHaveLength(0)
    expect(w.findAll('.live-segment').map((s) => s.attributes('data-state'))).toEqual(['done', 'current', 'todo', 'todo'])
  })
  it('the cardio tiles outdoors and on the treadmill', () => {
    const props = (mode: string) => {
      const stats = normalizeRoomStats({ kind: 'cardio', mode, speedKmh: 12, distanceM: 5234, incline: 2.5, hr: '151' })
      const series = emptySeries()
      addSeriesPoint(series, stats)
      return { stats, treadmill: mode === 'treadmill', series, gpsPoints: [], marker: null, elevProfile: { dist: [0.1], alt: [200] }, elevationGainM: 12.7, revision: 1 }
    }
    const out = mount(LiveCardioPanel, { global, props: props('live') })
    expect(out.get('[data-testid="live-tile-speed"]').text()).toBe('12.0')
    expect(out.get('[data-testid="live-tile-distance"]').text()).toBe('5.23')
    expect(out.get('[data-testid="live-tile-pace"]').text()).toBe('5:00')
    expect(out.get('[data-testid="live-tile-climb"]').text()).toBe('+13')
    expect(out.find('[data-testid="live-tile-incline"]').exists()).toBe(false)
    expect(out.find('live-map-stub').exists()).toBe(true)
    expect(out.findAll('live-series-chart-stub').map((c) => c.attributes('color'))).toEqual(['#ff6b35', '#22d3ee', '#a78bfa', '#34d399'])
    const tm = mount(LiveCardioPanel, { global, props: props('treadmill') })
    expect(tm.get('[data-testid="live-tile-incline"]').text()).toBe('2.5%')
    expect(tm.find('[data-testid="live-tile-climb"]').exists()).toBe(false)
    expect(tm.find('live-map-stub').exists()).toBe(false)
    expect(tm.findAll('live-series-chart-stub').map((c) => c.attributes('label'))).toEqual(['Heart rate', 'Speed (km/h)', 'Cadence', 'Incline'])
  })
})

// The camera column: which camera is asked for, the fallbacks and messages,
// switching cameras, and the scanning loop through the barcode detector or jsQR.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { TESTI } from '../../src/testi'
import { accesa, assesta, banco, flusso } from './banco'

beforeEach(() => accesa())
afterEach(() => vi.useRealTimers())

const it = TESTI.it
const errore = (name: string) => Object.assign(new Error(name), { name })
const BENVENUTO = { status: 200, body: { direction: 'in', firstName: 'Anna', ok: true, skewSeconds: 0 } }

function camere(n: number, risposte?: (c: MediaStreamConstraints) => any) {
  const elenco = Array.from({ length: n }, (_, i) => ({ kind: 'videoinput', deviceId: 'cam-' + i, label: '', groupId: '' }))
  const chieste: MediaStreamConstraints[] = []
  const aperti: any[] = []
  const md = {
    chieste, aperti,
    getUserMedia: vi.fn(async (c: MediaStreamConstraints) => {
      chieste.push(c)
      const r = risposte ? risposte(c) : undefined
      if (r instanceof Error) throw r
      const v: any = c.video
      const s = r ?? flusso({ deviceId: v?.deviceId?.exact ?? 'cam-0', facing: 'environment' })
      aperti.push(s)
      return s
    }),
    enumerateDevices: vi.fn(async () => [...elenco, { kind: 'audioinput', deviceId: 'mic', label: '', groupId: '' }]),
  }
  return md
}
function videoPronto(larghezza = 1280, altezza = 720) {
  const v = document.getElementById('video') as HTMLVideoElement
  Object.defineProperty(v, 'readyState', { value: 4, configurable: true })
  Object.defineProperty(v, 'videoWidth', { value: larghezza, configurable: true })
  Object.defineProperty(v, 'videoHeight', { value: altezza, configurable: true })
  Object.defineProperty(v, 'play', { value: () => Promise.resolve(), configurable: true })
  return v
}

describe('opening the camera', () => {
  test('the rear camera is preferred, not demanded, video only', async () => {
    const md = camere(1)
    const b = banco({ mediaDevices: md })
    b.kiosk.avvia()
    await assesta()
    expect(md.chieste).toEqual([{ audio: false, video: { facingMode: { ideal: 'environment' } } }])
    expect(b.testo('camera-messaggio')).toBe('')
    expect(b.visibile('camera-cambia')).toBe(false)
  })

  test.each([
    ['no camera interface', undefined, it.cameraAssente, false],
    ['permission refused', camere(1, () => errore('NotAllowedError')), it.cameraNegata, true],
    ['security error', camere(1, () => errore('SecurityError')), it.cameraNegata, true],
    ['old permission name', camere(1, () => errore('PermissionDeniedError')), it.cameraNegata, true],
    ['no device', camere(0, () => errore('NotFoundError')), it.cameraAssente, false],
    ['overconstrained', camere(1, () => errore('OverconstrainedError')), it.cameraAssente, false],
  ])('%s shows its message; retry button %s', async (_, md, testo, riprova) => {
    const b = banco({ mediaDevices: md })
    b.kiosk.avvia()
    await assesta()
    expect(b.testo('camera-messaggio')).toBe(testo)
    expect(b.visibile('camera-riprova')).toBe(riprova)
    expect(b.visibile('colonna-pin')).toBe(true)
  })

  test('the retry button opens the camera again once allowed', async () => {
    let rifiuta = true
    const md = camere(1, () => (rifiuta ? errore('NotAllowedError') : undefined))
    const b = banco({ mediaDevices: md })
    b.kiosk.avvia()
    await assesta()
    rifiuta = false
    b.el('camera-riprova').click()
    await assesta()
    expect(b.testo('camera-messaggio')).toBe('')
    expect(b.visibile('camera-riprova')).toBe(false)
    expect(md.getUserMedia).toHaveBeenCalledTimes(2)
  })

  test('a remembered camera that was unplugged falls back to the rear one and is forgotten', async () => {
    const md = camere(1, (c: any) => (c.video.deviceId ? errore('OverconstrainedError') : undefined))
    const b = banco({ mediaDevices: md, archivio: { 'vt-kiosk-camera': 'cam-9' } })
    b.kiosk.avvia()
    await assesta()
    expect(md.chieste.map((c) => c.video)).toEqual([{ deviceId: { exact: 'cam-9' } }, { facingMode: { ideal: 'environment' } }])
    expect(b.archivio.m.has('vt-kiosk-camera')).toBe(false)
    expect(b.testo('camera-messaggio')).toBe('')
  })

  test('a remembered camera refused by permission is kept and not replaced', async () => {
    const md = camere(2, () => errore('NotAllowedError'))
    const b = banco({ mediaDevices: md, archivio: { 'vt-kiosk-camera': 'cam-1' } })
    b.kiosk.avvia()
    await assesta()
    expect(md.chieste).toHaveLength(1)
    expect(b.archivio.m.get('vt-kiosk-camera')).toBe('cam-1')
    expect(b.testo('camera-messaggio')).toBe(it.cameraNegata)
  })

  test('a front camera is mirrored; a rear one is not', async () => {
    for (const [facing, specchio] of [['user', true], ['environment', false]] as const) {
      const md = camere(1, () => flusso({ facing, deviceId: 'cam-0' }))
      const b = banco({ mediaDevices: md })
      b.kiosk.avvia()
      await assesta()
      expect(b.el('video').classList.contains('specchio')).toBe(specchio)
      await b.kiosk.ferma()
    }
  })

  test('with two cameras the switch shows, takes the next one, and the choice survives a reload', async () => {
    const md = camere(2)
    const b = banco({ mediaDevices: md })
    b.kiosk.avvia()
    await assesta()
    expect(b.visibile('camera-cambia')).toBe(true)
    b.el('camera-cambia').click()
    await assesta()
    expect(b.archivio.m.get('vt-kiosk-camera')).toBe('cam-1')
    expect(md.aperti[0].t.stopped).toBe(true)
    expect(md.chieste[1].video).toEqual({ deviceId: { exact: 'cam-1' } })
    b.el('camera-cambia').click()
    await assesta()
    expect(b.archivio.m.get('vt-kiosk-camera')).toBe('cam-0')
    await b.kiosk.ferma()
    const dopo = banco({ mediaDevices: md, archivio: { 'vt-kiosk-camera': 'cam-1' } })
    dopo.kiosk.avvia()
    await assesta()
    expect(md.chieste.at(-1)!.video).toEqual({ deviceId: { exact: 'cam-1' } })
  })

  test('the camera runs only on the entrance screen and stops with the page', async () => {
    const md = camere(1)
    const b = banco({ mediaDevices: md })
    b.kiosk.avvia()
    await assesta()
    b.mostraSchermo('scollegato')
    expect(md.aperti[0].t.stopped).toBe(true)
    b.mostraSchermo('ingresso')
    await assesta()
    await b.kiosk.ferma()
    expect(md.aperti[1].t.stopped).toBe(true)
    const nonCollegato = banco({ mediaDevices: camere(1), collegato: false })
    nonCollegato.kiosk.avvia()
    await assesta()
    expect(nonCollegato.amb.navigator.mediaDevices!.getUserMedia).not.toHaveBeenCalled()
  })
})

describe('scanning', () => {
  test.each([
    ['lists qr_code', ['qr_code', 'ean_13']],
    ['cannot list its formats', null],
  ])('the barcode detector is used when it %s', async (_, formati) => {
    const detect = vi.fn(async () => [{ rawValue: 'vtz1:DET1' }])
    const BD: any = vi.fn(function (this: any, o: any) { this.o = o; this.detect = detect })
    if (formati) BD.getSupportedFormats = async () => formati
    const jsQR = vi.fn(() => null)
    const b = banco({ mediaDevices: camere(1), BarcodeDetector: BD, jsQR })
    b.srv.gestisci(() => BENVENUTO)
    b.kiosk.avvia()
    videoPronto()
    await assesta(250)
    expect(BD).toHaveBeenCalledWith({ formats: ['qr_code'] })
    expect(detect).toHaveBeenCalled()
    expect(jsQR).not.toHaveBeenCalled()
    await assesta()
    expect(b.srv.corpi('/api/visit')).toEqual([{ code: 'vtz1:DET1' }])
  })

  test('a detector without qr_code leaves the work to jsQR on a frame scaled to 640 pixels', async () => {
    const BD: any = vi.fn(function (this: any) { this.detect = vi.fn() })
    BD.getSupportedFormats = async () => ['ean_13']
    const jsQR = vi.fn((_d: Uint8ClampedArray, _w: number, _h: number, _o: any) => ({ data: 'vtz1:JSQR' }))
    const b = banco({ mediaDevices: camere(1), BarcodeDetector: BD, jsQR })
    const tela = b.el('tela') as HTMLCanvasElement
    const drawImage = vi.fn()
    Object.defineProperty(tela, 'getContext', {
      value: () => ({ drawImage, getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }) }),
    })
    b.srv.gestisci(() => BENVENUTO)
    b.kiosk.avvia()
    videoPronto(1280, 720)
    await assesta(250)
    expect(BD).not.toHaveBeenCalled()
    expect(drawImage).toHaveBeenCalledWith(b.el('video'), 0, 0, 640, 360)
    expect(jsQR.mock.calls[0].slice(1)).toEqual([640, 360, { inversionAttempts: 'dontInvert' }])
    expect([tela.width, tela.height]).toEqual([640, 360])
    await assesta()
    expect(b.srv.corpi('/api/visit')).toEqual([{ code: 'vtz1:JSQR' }])
  })

  test('a small frame is never enlarged', async () => {
    const jsQR = vi.fn(() => null)
    const b = banco({ mediaDevices: camere(1), jsQR })
    Object.defineProperty(b.el('tela'), 'getContext', {
      value: () => ({ drawImage() {}, getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }) }),
    })
    b.kiosk.avvia()
    videoPronto(320, 240)
    await assesta(250)
    expect(jsQR.mock.calls[0].slice(1, 3)).toEqual([320, 240])
  })

  test('a frame that fails is skipped and the loop goes on every 250 ms', async () => {
    let n = 0
    const detect = vi.fn(async () => { n++; if (n < 3) throw new Error('decode'); return [] })
    const BD: any = vi.fn(function (this: any) { this.detect = detect })
    const b = banco({ mediaDevices: camere(1), BarcodeDetector: BD })
    b.kiosk.avvia()
    videoPronto()
    await assesta()
    for (let i = 0; i < 4; i++) await assesta(250)
    expect(detect).toHaveBeenCalledTimes(4)
    await b.kiosk.ferma()
    await assesta(1000)
    expect(detect).toHaveBeenCalledTimes(4)
  })

  test('no frame is decoded before the video has one', async () => {
    const detect = vi.fn(async () => [])
    const BD: any = vi.fn(function (this: any) { this.detect = detect })
    const b = banco({ mediaDevices: camere(1), BarcodeDetector: BD })
    b.kiosk.avvia()
    await assesta(1000)
    expect(detect).not.toHaveBeenCalled()
  })
})

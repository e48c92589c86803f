// Reading QR codes from the camera's frames: the browser's barcode detector
// when it reads QR codes, else jsQR over a frame scaled to at most 640
// pixels a side; a code of ours is passed on once per pause.
import { COSTANTI, type Credenziale, type Pagina } from './pagina'

const RE_QR = /^vtz1:[A-Za-z0-9]{1,40}$/

export function qrNostro(testo: unknown): boolean {
  return typeof testo === 'string' && RE_QR.test(testo.trim())
}

export function creaLettore(pag: Pagina, dopo: { passa(cred: Credenziale): Promise<void> }) {
  const { amb, vivo, el, timer } = pag

  async function preparaRilevatore(): Promise<any> {
    const BD = amb.BarcodeDetector
    if (typeof BD !== 'function') return null
    try {
      let formati: string[] | null = null
      try { formati = typeof BD.getSupportedFormats === 'function' ? await BD.getSupportedFormats() : null } catch { formati = null }
      if (formati && !formati.includes('qr_code')) return null
      return new BD({ formats: ['qr_code'] })
    } catch { return null }
  }
  async function decodifica(video: HTMLVideoElement): Promise<string | null> {
    if (vivo.rilevatore) {
      const codici = await vivo.rilevatore.detect(video)
      return codici?.[0]?.rawValue ?? null
    }
    if (!amb.jsQR) return null
    const w = video.videoWidth, h = video.videoHeight
    if (!w || !h) return null
    const scala = Math.min(1, COSTANTI.latoMassimo / Math.max(w, h))
    const cw = Math.max(1, Math.round(w * scala)), ch = Math.max(1, Math.round(h * scala))
    const tela = el('tela') as HTMLCanvasElement | null
    const ctx = tela?.getContext('2d', { willReadFrequently: true } as any) as CanvasRenderingContext2D | null
    if (!tela || !ctx) return null
    if (tela.width !== cw) tela.width = cw
    if (tela.height !== ch) tela.height = ch
    ctx.drawImage(video, 0, 0, cw, ch)
    const img = ctx.getImageData(0, 0, cw, ch)
    return amb.jsQR(img.data, cw, ch, { inversionAttempts: 'dontInvert' })?.data ?? null
  }
  async function passoScansione(giro: number) {
    if (giro !== vivo.giroCamera || !vivo.camera) return
    const video = el('video') as HTMLVideoElement | null
    try {
      if (video && video.readyState >= 2) {
        const testo = await decodifica(video)
        if (testo && giro === vivo.giroCamera) void leggiQr(testo)
      }
    } catch { /* the next frame is tried */ }
    if (giro !== vivo.giroCamera || !vivo.camera) return
    vivo.scansione = timer(() => void passoScansione(giro), COSTANTI.passoScansioneMs)
  }

  function qrNuovo(testo: string, ora: number): boolean {
    const nuovo = !(testo === vivo.ultimoQr && ora - vivo.ultimoQrVisto < COSTANTI.pausaQrMs)
    vivo.ultimoQr = testo
    vivo.ultimoQrVisto = ora
    return nuovo
  }
  function leggiQr(testo: unknown): Promise<void> | undefined {
    if (!qrNostro(testo)) return undefined
    const s = (testo as string).trim()
    const ora = amb.now()
    if (vivo.inCorso || vivo.esitoAperto) {
      if (s === vivo.ultimoQr) vivo.ultimoQrVisto = ora
      return undefined
    }
    if (!qrNuovo(s, ora)) return undefined
    return dopo.passa({ code: s })
  }

  return { preparaRilevatore, passoScansione, qrNuovo, leggiQr }
}
export type Lettore = ReturnType<typeof creaLettore>

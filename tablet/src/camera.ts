// The camera column: the camera asked for and its fallbacks, switching
// cameras, and the scanning loop it starts and stops.
import type { Archivio } from './archivio'
import { CHIAVI, COSTANTI, type Pagina } from './pagina'
import type { Lettore } from './qr'

const negato = (e: any) => ['NotAllowedError', 'SecurityError', 'PermissionDeniedError'].includes(e?.name)

export function creaCamera(pag: Pagina, archivio: Archivio, lettore: Lettore) {
  const { amb, vivo, el, mostra, messaggio, t, timer, annulla } = pag

  function vincoli(id: string | null): MediaStreamConstraints {
    // The rear camera is preferred, never demanded: a tablet or a test camera without one still opens.
    return { audio: false, video: id ? { deviceId: { exact: id } } : { facingMode: { ideal: 'environment' } } }
  }
  async function ingressiVideo(): Promise<MediaDeviceInfo[]> {
    try {
      const tutti = await amb.navigator.mediaDevices?.enumerateDevices?.() ?? []
      return tutti.filter((d) => d.kind === 'videoinput')
    } catch { return [] }
  }
  async function avviaCamera(): Promise<void> {
    const giro = ++vivo.giroCamera
    const msg = el('camera-messaggio')
    mostra(el('camera-riprova'), false)
    mostra(el('camera-cambia'), false)
    const md = amb.navigator.mediaDevices
    if (!md || typeof md.getUserMedia !== 'function') { messaggio(msg, t('cameraAssente'), 'rosso'); return }
    const scelta = archivio.leggi(CHIAVI.camera)
    let flusso: MediaStream
    try {
      flusso = await md.getUserMedia(vincoli(scelta))
    } catch (e) {
      let errore: any = e
      let ok = false
      if (scelta && !negato(e)) {
        try { amb.storage.removeItem(CHIAVI.camera) } catch { /* nothing kept */ }
        try { flusso = await md.getUserMedia(vincoli(null)); ok = true } catch (e2) { errore = e2 }
      }
      if (!ok) {
        if (giro !== vivo.giroCamera) return
        if (negato(errore)) { messaggio(msg, t('cameraNegata'), 'rosso'); mostra(el('camera-riprova'), true) }
        else messaggio(msg, t('cameraAssente'), 'rosso')
        return
      }
    }
    if (giro !== vivo.giroCamera || vivo.fermato) { flusso!.getTracks().forEach((x) => x.stop()); return }
    vivo.camera = flusso!
    messaggio(msg, '')
    const video = el('video') as HTMLVideoElement | null
    const traccia = flusso!.getVideoTracks?.()[0]
    const impostazioni: any = traccia?.getSettings?.() ?? {}
    video?.classList.toggle('specchio', impostazioni.facingMode === 'user')
    if (video) {
      video.srcObject = flusso!
      try { await video.play() } catch { /* autoplay takes over */ }
    }
    const ingressi = await ingressiVideo()
    if (giro !== vivo.giroCamera) return
    mostra(el('camera-cambia'), ingressi.length > 1)
    vivo.rilevatore = await lettore.preparaRilevatore()
    if (giro !== vivo.giroCamera) return
    vivo.scansione = timer(() => void lettore.passoScansione(giro), COSTANTI.passoScansioneMs)
  }
  function fermaCamera() {
    vivo.giroCamera++
    annulla(vivo.scansione)
    vivo.scansione = null
    vivo.camera?.getTracks().forEach((x) => x.stop())
    vivo.camera = null
    const video = el('video') as HTMLVideoElement | null
    if (video) video.srcObject = null
  }
  async function cambiaCamera() {
    const ingressi = await ingressiVideo()
    if (ingressi.length < 2) return
    const attuale = (vivo.camera?.getVideoTracks?.()[0]?.getSettings?.() as any)?.deviceId ?? archivio.leggi(CHIAVI.camera)
    const i = ingressi.findIndex((d) => d.deviceId === attuale)
    const prossimo = ingressi[(i + 1) % ingressi.length]
    try { amb.storage.setItem(CHIAVI.camera, prossimo.deviceId) } catch { /* chosen for this run only */ }
    fermaCamera()
    await avviaCamera()
  }
  async function riprovaCamera() {
    fermaCamera()
    await avviaCamera()
  }

  return { avviaCamera, fermaCamera, cambiaCamera, riprovaCamera }
}

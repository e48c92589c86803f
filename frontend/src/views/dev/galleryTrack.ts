// A made-up run for the gallery's route replay: 10.4 km on an oval in Milan's
// Parco Sempione area, a point every 10 s, a 20-minute stop halfway, with
// heart rate, pace and distance samples.
export interface GalleryTrack {
  gpsPoints: Array<{ lat: number; lng: number; alt: number; ts: number }>
  samples: Array<{ t: number; hr: number; paceSec: number; dM: number }>
  distanceM: number
  startedAt: string
}

export function galleryTrack(): GalleryTrack {
  const start = Date.UTC(2026, 9, 6, 7, 30, 0)
  const centre = { lat: 45.4725, lng: 9.1766 }
  const metresPerDegLat = 111_320
  const metresPerDegLng = 111_320 * Math.cos((centre.lat * Math.PI) / 180)
  const rx = 900
  const ry = 600
  const total = 10_400
  const speed = 3.3 // m/s, about 5:03/km
  const gpsPoints: GalleryTrack['gpsPoints'] = []
  const samples: GalleryTrack['samples'] = []
  // The oval's circumference (Ramanujan), walked round as often as the distance needs.
  const lap = Math.PI * (3 * (rx + ry) - Math.sqrt((3 * rx + ry) * (rx + 3 * ry)))
  let t = 0
  let stopped = false
  for (let d = 0; d <= total + 1e-6; d = Math.min(total, d + speed * 10)) {
    if (!stopped && d >= total / 2) {
      stopped = true
      t += 20 * 60
    }
    const a = (d / lap) * 2 * Math.PI
    const lat = centre.lat + (ry * Math.sin(a)) / metresPerDegLat
    const lng = centre.lng + (rx * Math.cos(a)) / metresPerDegLng
    const alt = 122 + 6 * Math.sin(a * 2)
    gpsPoints.push({ lat, lng, alt, ts: start + t * 1000 })
    samples.push({ t, hr: Math.round(132 + 18 * Math.min(1, d / 3000) + 6 * Math.sin(d / 700)), paceSec: 1000 / speed + 10 * Math.sin(d / 900), dM: d })
    if (d >= total) break
    t += 10
  }
  return { gpsPoints, samples, distanceM: total, startedAt: new Date(start).toISOString() }
}

// The benchmarks' own clock for the figures they print: the median time of
// one call over repeated rounds, so a bound and a baseline measured in the
// same run are compared alike.

/** Median milliseconds of one call, over `rounds` rounds of at least `minMs` each (after one warm-up call). */
export function medianCallMs(fn: () => unknown, rounds: number, minMs: number): number {
  fn()
  const per: number[] = []
  for (let r = 0; r < rounds; r++) {
    let n = 0
    const t0 = performance.now()
    let t1 = t0
    do {
      fn()
      n++
      t1 = performance.now()
    } while (t1 - t0 < minMs)
    per.push((t1 - t0) / n)
  }
  per.sort((a, b) => a - b)
  return per[Math.floor(per.length / 2)]
}

// Work on a list side by side, with the results shown in the list's order as
// they come: each time a result completes the leading run of finished items,
// that run is handed on.

/**
 * Runs `work` on every item, at most `limit` at once, started in list order.
 * `onReady` receives the results of the leading items finished so far (each
 * time that run grows). Resolves to every result in list order; rejects with
 * the first failure (no later item is started then).
 */
export async function orderedAll<T, R>(
  items: readonly T[],
  work: (item: T, index: number) => Promise<R>,
  onReady: (ready: R[]) => void = () => {},
  limit = 6,
): Promise<R[]> {
  const results: R[] = new Array(items.length)
  const finished: boolean[] = new Array(items.length).fill(false)
  let next = 0
  let lead = 0
  let failed = false
  const worker = async () => {
    while (!failed && next < items.length) {
      const i = next++
      try {
        results[i] = await work(items[i], i)
      } catch (e) {
        failed = true
        throw e
      }
      finished[i] = true
      const before = lead
      while (lead < items.length && finished[lead]) lead++
      if (lead > before) onReady(results.slice(0, lead))
    }
  }
  await Promise.all(Array.from({ length: Math.max(1, Math.min(limit, items.length)) }, worker))
  return results
}

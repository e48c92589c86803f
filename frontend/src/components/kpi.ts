// The count-up of a key figure: its length, the time fraction and the easing.
export const KPI_DURATION_MS = 700
/**
 * The time fraction of the count-up, within 0..1: an animation-frame stamp
 * can lie before the start that was read from the clock.
 */
export const kpiFraction = (elapsedMs: number, durationMs: number) => Math.min(1, Math.max(0, elapsedMs / durationMs))
/** The shown fraction of the target at time fraction c (ease-out cubic). */
export const kpiEase = (c: number) => 1 - (1 - c) ** 3

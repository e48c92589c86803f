export const KPI_DURATION_MS = 700
/** The shown fraction of the target at time fraction c (ease-out cubic). */
export const kpiEase = (c: number) => 1 - (1 - c) ** 3

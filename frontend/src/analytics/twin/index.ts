// The digital twin of one athlete, one module per job: its shapes and
// constants, the present state, how far the data can be trusted, simulated
// future sessions, the projected curves, tolerated load and risk, and the
// load progression proposal. Pure and deterministic: the caller passes today.
// Callers import from here.
export * from './model'
export * from './confidence'
export * from './state'
export * from './simulation'
export * from './projections'
export * from './risk'
export * from './proposals'

// The digital twin of one athlete, one module per job: the present state and
// how far the data can be trusted, simulated future sessions, the projected
// form, strength and aerobic curves, tolerated load and risk, and the load
// progression proposal. Callers import from here.
export * from './state'

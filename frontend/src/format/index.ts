export * from './regional'
export * from './format'

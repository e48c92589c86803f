// The target choices of the import view's merge preview.
export type PreviewMode = 'new' | 'existing'

// The program's own check of a form before it is sent: a field that holds
// text it cannot read (a date field marked invalid, a number out of its range)
// stops the save, is named in the message and keeps what was typed.
import type { Composer } from 'vue-i18n'

type Translate = Composer['t']

/** The visible label of a field: the text of its label's first span (required marks dropped), else its own aria-label. */
export function fieldLabel(el: Element): string {
  const own = el.getAttribute('aria-label')
  const label = el.closest('label')
  const span = label?.querySelector('span:not(.date-input)')
  const text = (span?.textContent ?? label?.textContent ?? own ?? '').replace(/\s*\*\s*$/, '').trim()
  return text || own || ''
}

/**
 * The message for the first field of `root` that cannot be saved, '' when
 * every field is fine; that field gets the focus.
 */
export function formProblem(root: Element | null | undefined, t: Translate): string {
  if (!root) return ''
  for (const el of Array.from(root.querySelectorAll<HTMLInputElement>('input, textarea, select'))) {
    if (el.disabled) continue
    let message = ''
    if (el.required && el.value.trim() === '' && !el.validity?.badInput) {
      message = t('crm.form.required', { field: fieldLabel(el) })
    } else if (el.getAttribute('aria-invalid') === 'true') {
      message = t('crm.form.invalidField', { field: fieldLabel(el) })
    } else if (el.type === 'number' && (el.min !== '' || el.max !== '')) {
      const v = Number(el.value)
      const min = el.min === '' ? -Infinity : Number(el.min)
      const max = el.max === '' ? Infinity : Number(el.max)
      const whole = el.step === '' || Number.isInteger(Number(el.step))
      const bad = el.validity?.badInput || (el.value.trim() !== '' && (!Number.isFinite(v) || (whole && !Number.isInteger(v)) || v < min || v > max))
      if (bad) message = t('crm.form.outOfRange', { field: fieldLabel(el), min: el.min, max: el.max })
    }
    if (message) {
      el.focus()
      return message
    }
  }
  return ''
}

// The confirmation of a permanent deletion.
import { useI18n } from 'vue-i18n'
import { i18n } from '../i18n'
import { useConfirm } from './confirm'

export function useConfirmRemove() {
  const { confirm } = useConfirm()
  // Inside a component the component's translator is used; elsewhere the global one.
  let t: (key: string, named?: Record<string, unknown>) => string
  try {
    t = useI18n().t
  } catch {
    t = i18n.global.t
  }
  return (kind: string, name = ''): Promise<boolean> =>
    confirm({
      title: t('crm.remove.title'),
      message: `${t(`crm.remove.${kind}`, { name })} ${t('crm.remove.irreversible')}`,
      confirmLabel: t('crm.remove.action'),
      danger: true,
    })
}

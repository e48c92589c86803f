// The live panels' chart and tile names: the cardio views' texts when their
// catalogue has them, else the live viewer's own copies.
import { useI18n } from 'vue-i18n'

export type CardioText = 'heartRate' | 'hrMeasured' | 'speed' | 'cadence' | 'elevation' | 'avgPace'

export function useCardioText() {
  const { t, te } = useI18n()
  return (key: CardioText): string => (te(`cardio.${key}`) ? t(`cardio.${key}`) : t(`live.cardioTexts.${key}`))
}

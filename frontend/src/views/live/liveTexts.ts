// The live panels' chart and tile names: the cardio views' own texts.
import { useI18n } from 'vue-i18n'

export type CardioText = 'heartRate' | 'hrMeasured' | 'speed' | 'cadence' | 'elevation' | 'avgPace'

export function useCardioText() {
  const { t } = useI18n()
  return (key: CardioText): string => t(`cardio.${key}`)
}

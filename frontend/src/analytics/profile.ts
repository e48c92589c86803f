// The athlete's body profile, public nickname and load settings, read from
// the phone's `settings` section.
import { bodyProfile, cardioSettings, publicNickname } from './documents'
import type { LoadSettings } from './trainingLoad'

export interface AthleteProfile {
  nickname: string | null
  weightKg: number | null
  heightCm: number | null
  age: number | null
  sex: string | null
}

export function athleteProfile(settings: unknown): AthleteProfile {
  const b = bodyProfile(settings)
  return {
    nickname: publicNickname(settings),
    weightKg: b?.weight ?? null,
    heightCm: b?.height ?? null,
    age: b?.age ?? null,
    sex: b?.sex ? b.sex : null,
  }
}

/** True when weight, height or age is known or the sex is set. */
export function hasProfileData(profile: AthleteProfile | null | undefined): boolean {
  if (!profile) return false
  return profile.weightKg != null || profile.heightCm != null || profile.age != null || !!profile.sex
}

/** The load settings of the "cardio" item; `sex` falls back to the profile items. */
export function trainingLoadSettings(settings: unknown): LoadSettings {
  return cardioSettings(settings)
}

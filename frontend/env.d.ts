/// <reference types="vite/client" />
/// <reference types="vitest/config" />
declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

/** The program's version, from package.json. */
declare const __APP_VERSION__: string
/** Whether this build carries the component gallery (development and gallery builds). */
declare const __VT_GALLERY__: boolean

interface ImportMetaEnv {
  /** The maker's web site: release notes and the manual's site links. */
  readonly VITE_SITE_URL?: string
  /** The maker's support address, offered by the manual's help card. */
  readonly VITE_SUPPORT_EMAIL?: string
  /** The community forum of the side navigation (empty: no link). */
  readonly VITE_COMMUNITY_URL?: string
  /** The web app whose "/exercises/" folder holds the exercise pictures named in plans. */
  readonly VITE_EXERCISE_IMAGE_URL?: string
}

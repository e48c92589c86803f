import { createApp } from 'vue'
import { MotionPlugin } from '@vueuse/motion'
import App from './app/App.vue'
import { createAppRouter } from './app/router'
import { warmUp } from './app/warmUp'
import { getLocale, i18n, loadLanguage, syncRootLang } from './i18n'
import { setAfterLargeWrite } from './db'
import './styles/fonts.css'
import './styles/tokens.css'
import './styles/scales.css'
import './styles/base.css'

// The language first; the router starts its first navigation (and the
// first-run guard its question to the store) while the language's texts are
// read, and the app is mounted once they are in.
syncRootLang()
const texts = loadLanguage(getLocale())
const router = createAppRouter()
const app = createApp(App).use(router).use(MotionPlugin).use(i18n)
texts
  .catch((e) => console.error('[vt-studio] testi della lingua non letti:', e))
  .finally(() => {
    app.mount('#app')
    // What later pages need is read once the first page is drawn and idle; a page opened before (or meanwhile) is
    // drawn first.
    warmUp({
      firstPage: router.isReady(),
      pageChanges: (listener) => { void router.isReady().then(() => router.beforeEach(() => { listener() })) },
    })
  })

// An import or a restore leaves its athletes' roster cards and triage figures worked out, not to be redone at the next visit.
setAfterLargeWrite(async (db, vaultIds) => {
  await import('./composables/keptRosterCard').then((m) => m.keepCardsAfterLargeWrite(db, vaultIds))
  await import('./composables/keptTriageRow').then((m) => m.keepTriageAfterLargeWrite(db, vaultIds))
})

if (import.meta.env.DEV || __VT_GALLERY__) void import('./app/devHooks').then((m) => m.install())

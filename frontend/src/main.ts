import { createApp } from 'vue'
import { MotionPlugin } from '@vueuse/motion'
import App from './app/App.vue'
import { createAppRouter } from './app/router'
import { i18n, syncRootLang } from './i18n'
import './styles/fonts.css'
import './styles/tokens.css'
import './styles/scales.css'
import './styles/base.css'

// Texts and language first, then the router with its guards, then the app.
syncRootLang()
const router = createAppRouter()
createApp(App).use(router).use(MotionPlugin).use(i18n).mount('#app')

if (import.meta.env.DEV || __VT_GALLERY__) void import('./app/devHooks').then((m) => m.install())

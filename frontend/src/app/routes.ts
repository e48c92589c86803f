// The route table (hash history).
import type { RouteRecordRaw } from 'vue-router'
import { readOverviewAhead, requireDesktop } from './guards'

const studio = { beforeEnter: requireDesktop }

export const GALLERY_ENABLED: boolean = import.meta.env.DEV || __VT_GALLERY__

export const routes: RouteRecordRaw[] = [
  { name: 'roster', path: '/', component: () => import('../views/athletes/RosterView.vue') },
  { name: 'import', path: '/import', component: () => import('../views/import/ImportView.vue') },
  { name: 'overview', path: '/a/:vaultId', component: () => import('../views/athletes/AthleteOverview.vue'), beforeEnter: readOverviewAhead },
  { name: 'session', path: '/a/:vaultId/s/:kind/:id', component: () => import('../views/athletes/SessionView.vue') },
  { name: 'cardio', path: '/a/:vaultId/cardio', component: () => import('../views/athletes/CardioOverview.vue') },
  { name: 'cardio-import', path: '/a/:vaultId/cardio/import', component: () => import('../views/import/CardioImportView.vue') },
  { name: 'strength', path: '/a/:vaultId/strength', component: () => import('../views/athletes/StrengthOverview.vue') },
  { name: 'strength-compare', path: '/a/:vaultId/strength/compare', component: () => import('../views/athletes/StrengthCompare.vue') },
  { name: 'exercise', path: '/a/:vaultId/strength/ex/:name', component: () => import('../views/athletes/ExerciseProgress.vue') },
  { name: 'load', path: '/a/:vaultId/load', component: () => import('../views/athletes/LoadFormView.vue') },
  { name: 'twin', path: '/a/:vaultId/twin', component: () => import('../views/twin/DigitalTwinView.vue') },
  { name: 'measurements', path: '/a/:vaultId/measurements', component: () => import('../views/athletes/MeasurementsView.vue') },
  { path: '/a/:vaultId/records', redirect: (to) => `/a/${encodeURIComponent(String(to.params.vaultId))}/load` },
  { path: '/a/:vaultId/hrv', redirect: (to) => `/a/${encodeURIComponent(String(to.params.vaultId))}/load` },
  { name: 'video', path: '/a/:vaultId/video', component: () => import('../views/athletes/VideoAnalysisView.vue') },
  { path: '/a/:vaultId/vbt', redirect: (to) => ({ path: `/a/${encodeURIComponent(String(to.params.vaultId))}/video`, query: { tab: 'vbt' } }) },
  { path: '/a/:vaultId/formcheck', redirect: (to) => ({ path: `/a/${encodeURIComponent(String(to.params.vaultId))}/video`, query: { tab: 'form' } }) },
  { name: 'settings', path: '/a/:vaultId/settings', component: () => import('../views/athletes/AthleteSettings.vue') },
  { name: 'live', path: '/a/:vaultId/live', component: () => import('../views/live/LiveSessionView.vue') },
  { name: 'app-settings', path: '/settings', component: () => import('../views/settings/AppSettings.vue') },
  { name: 'crm-visits', path: '/crm/ingressi', component: () => import('../views/crm/VisitsView.vue'), ...studio },
  { name: 'crm-agenda', path: '/crm/agenda', component: () => import('../views/crm/AgendaView.vue'), ...studio },
  { name: 'crm', path: '/crm', component: () => import('../views/crm/CrmHomeView.vue'), ...studio },
  { name: 'crm-members', path: '/crm/iscritti', component: () => import('../views/crm/MembersView.vue'), ...studio },
  { name: 'crm-member-new', path: '/crm/iscritti/nuovo', component: () => import('../views/crm/MemberView.vue'), ...studio },
  { name: 'crm-member', path: '/crm/iscritti/:id', component: () => import('../views/crm/MemberView.vue'), ...studio },
  { name: 'crm-plans', path: '/crm/piani', component: () => import('../views/crm/PlansView.vue'), ...studio },
  { name: 'crm-courses', path: '/crm/corsi', component: () => import('../views/crm/CoursesView.vue'), ...studio },
  { name: 'crm-rooms', path: '/crm/sale', component: () => import('../views/crm/RoomsView.vue'), ...studio },
  { name: 'crm-report', path: '/crm/report', component: () => import('../views/crm/ReportView.vue'), ...studio },
  { name: 'think', path: '/think', component: () => import('../views/think/ThinkCenterView.vue') },
  { name: 'disclaimer', path: '/disclaimer', component: () => import('../views/pages/DisclaimerView.vue') },
  { name: 'privacy', path: '/privacy', component: () => import('../views/pages/PrivacyView.vue') },
  { name: 'math', path: '/math', component: () => import('../views/pages/MathModelsView.vue') },
  { name: 'manual', path: '/manuale/:capitolo?', component: () => import('../views/pages/ManualView.vue') },
]

// The component gallery exists in development builds (and gallery builds for the browser tests) only.
if (GALLERY_ENABLED) {
  routes.push({ name: 'gallery', path: '/gallery', component: () => import('../views/dev/GalleryView.vue') })
}

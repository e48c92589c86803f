import { createRouter, createWebHashHistory, type Router } from 'vue-router'
import { createFirstRunGuard } from './guards'
import { routes } from './routes'

export function createAppRouter(): Router {
  const router = createRouter({ history: createWebHashHistory(), routes })
  router.beforeEach(createFirstRunGuard())
  return router
}

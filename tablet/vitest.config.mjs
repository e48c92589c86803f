// Vitest for the tablet page: jsdom, a fixed time zone.
import { defineConfig } from 'vitest/config'

process.env.TZ = 'Europe/Rome'

export default defineConfig({
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.ts'],
  },
})

// The plan list of the gallery build in Debian's Chromium: plans seeded
// through the page hooks, an exercise dragged across blocks and saved.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { join } from 'node:path'
import { frontend, launchChromium, requireBuilds } from './chromium.mjs'
import { serveFolder } from './server.mjs'

const gallery = join(frontend, 'dist-gallery')
const ATHLETE = 'gallery-athlete'

requireBuilds('dist-gallery')

const exercise = (id, name) => ({ id, name, sets: 3, reps: '8', load: '40', workTime: 40, restTime: 20, notes: '' })
const WORKOUT = {
  id: 'w1', storageKey: 'workout-w1', name: 'Push day', isHIIT: false, prepTime: 0, fromPhone: { v: 2 },
  blocks: [
    { id: 'b1', name: 'Uno', rounds: 1, exercises: [exercise('e1', 'Panca'), exercise('e2', 'Dip'), exercise('e3', 'Croci')] },
    { id: 'b2', name: 'Due', rounds: 1, exercises: [exercise('e4', 'Squat'), exercise('e5', 'Affondi')] },
  ],
  totalExercises: 5,
}

describe('plan editor (gallery build)', () => {
  let server, context, profile, page
  const errors = []
  before(async () => {
    server = await serveFolder(gallery)
    ;({ context, profile } = await launchChromium())
    page = await context.newPage()
    page.on('pageerror', (e) => errors.push(String(e)))
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()) })
  })
  after(async () => {
    await context?.close()
    if (profile) rmSync(profile, { recursive: true, force: true })
    await server?.close()
  })

  test('an exercise dragged to the top of the next block moves there in the saved plan', async () => {
    await page.goto(server.url + '#/gallery')
    await page.waitForFunction(() => '__vtDev' in window)
    await page.evaluate(async ([id, workout]) => {
      const dev = window.__vtDev
      const db = await dev.getDb()
      await dev.putSection(db, id, 'workouts', [workout])
      await dev.putSection(db, id, 'activePlanStrength', { baseProposal: { titleKey: 'planAssembler.focus.fullA', blocks: [] } })
    }, [ATHLETE, WORKOUT])
    await page.reload()
    const list = page.getByTestId('gallery-plans-strength')
    await list.getByTestId('plan-card').nth(1).waitFor()
    assert.deepEqual(await list.getByTestId('plan-card-title').allInnerTexts(), ['Push day', 'Full Body A'])
    await list.getByTestId('plan-edit').first().click()
    const editor = page.getByTestId('plan-editor')
    await editor.waitFor()

    const blocks = editor.getByTestId('plan-block')
    const handle = blocks.nth(0).getByTestId('plan-drag-exercise').nth(1)
    const target = blocks.nth(1).getByTestId('plan-exercise').first()
    const from = await handle.boundingBox()
    const to = await target.boundingBox()
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2)
    await page.mouse.down()
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 + 10, { steps: 4 })
    await page.mouse.move(to.x + 20, to.y + to.height * 0.25, { steps: 20 })
    await page.waitForTimeout(200)
    await page.mouse.move(to.x + 22, to.y + to.height * 0.2, { steps: 4 })
    await page.mouse.up()
    await page.waitForTimeout(300)

    const names = async (i) => blocks.nth(i).getByTestId('plan-exercise-name').evaluateAll((els) => els.map((e) => e.value))
    assert.deepEqual([await names(0), await names(1)], [['Panca', 'Croci'], ['Dip', 'Squat', 'Affondi']])
    await editor.getByTestId('plan-editor-save').click()
    await page.getByTestId('toast-success').getByText('Plan saved').waitFor()
    await editor.waitFor({ state: 'detached' })

    const saved = await page.evaluate(async (id) => {
      const dev = window.__vtDev
      return dev.getSection(await dev.getDb(), id, 'workouts')
    }, ATHLETE)
    assert.equal(saved.length, 1)
    assert.deepEqual(saved[0].blocks.map((b) => b.exercises.map((e) => e.id)), [['e1', 'e3'], ['e2', 'e4', 'e5']])
    assert.deepEqual(saved[0].fromPhone, { v: 2 })
    assert.equal(saved[0].totalExercises, 5)
    assert.deepEqual(errors, [])
  })
})

// The vault modules and the fixture vault, bundled on their own for page
// scripts that window tests and benchmarks run inside the program's window
// (the release bundle exposes no page hooks), with the test encoder's FIT
// files. Installs `__vtVault`.
import * as db from '../../src/db'
import { openSqlite } from '../../src/db/sqlite'
import { openBrowserDb } from '../../src/db/browser'
import { downloadBlob } from '../../src/platform/download'
import { readText, clearKeyCache } from '../../src/vault/crypto'
import { fromBase64, toBase64, canonicalJson } from '../../src/imports/hash'
import { readVaultBackup } from '../../src/vault/parse'
import { exportAthleteVault } from '../../src/vault/exportVault'
import { reconcile } from '../../src/imports/reconcile'
import { normalizeVaultEntries } from '../../src/vault/payload'
import { commitVaultImport, prepareVaultImport } from '../../src/imports/vault'
import { FIXTURE_ATHLETES, fixtureInner, fixtureVaultBytes } from '../fixtures/vaultFixture'
import { activityFit } from '../fixtures/fitEncoder'

;(globalThis as unknown as { __vtVault: unknown }).__vtVault = Object.freeze({
  ...db,
  openSqlite,
  openBrowserDb,
  downloadBlob,
  readText,
  clearKeyCache,
  fromBase64,
  toBase64,
  canonicalJson,
  readVaultBackup,
  exportAthleteVault,
  normalizeVaultEntries,
  reconcile,
  prepareVaultImport,
  commitVaultImport,
  FIXTURE_ATHLETES,
  fixtureInner,
  fixtureVaultBytes,
  activityFit,
})

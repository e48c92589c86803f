// Types of the digital twin test athletes' store records.
export declare const TWIN_RECENT: { vaultId: string; displayName: string }
export declare const TWIN_STALE: { vaultId: string; displayName: string }
export declare function twinFixture(today: string): {
  athletes: Array<Record<string, unknown>>
  entries: Array<{ key: string; vaultId: string; startedAt: string; entry: any }>
  sections: Array<{ key: string; vaultId: string; name: string; value: unknown }>
}

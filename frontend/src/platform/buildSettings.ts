// The settings of a build, read in one place: the maker's web site (release
// notes, the manual's site links), the support address the manual invites the
// reader to write to, and the community forum of the side navigation (empty:
// no link). Each is a Vite variable; the values here stand in when a build
// leaves one unset.

const trimmed = (v: unknown) => (typeof v === 'string' ? v.trim() : '')

/** The maker's web site, without a trailing slash. */
export const SITE_URL: string = (trimmed(import.meta.env.VITE_SITE_URL) || 'https://example.com').replace(/\/+$/, '')

/** The maker's support address (a plain address, no "mailto:"). */
export const SUPPORT_EMAIL: string = trimmed(import.meta.env.VITE_SUPPORT_EMAIL) || 'support@example.com'

/** The address of the community forum; empty hides the link. */
export const COMMUNITY_URL: string = trimmed(import.meta.env.VITE_COMMUNITY_URL)

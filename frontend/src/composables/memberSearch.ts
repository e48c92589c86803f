// The member search of the agenda's dialogs: the typed text, the first
// matches of the CRM (an answer that comes back after the text changed is
// dropped) and the reset once a member is picked.
import { ref, watch } from 'vue'
import { members as membersApi } from '../crm/api'
import type { MemberRow } from '../crm/records'

export const MEMBER_MATCHES = 8

export function useMemberSearch() {
  const searchText = ref('')
  const results = ref<MemberRow[]>([])
  watch(searchText, async (text) => {
    if (text.trim() === '') {
      results.value = []
      return
    }
    try {
      const rows = await membersApi.search(text, false)
      if (searchText.value === text) results.value = rows.slice(0, MEMBER_MATCHES)
    } catch {
      results.value = []
    }
  })
  /** Empties the text and the matches (after a pick). */
  function clearSearch() {
    searchText.value = ''
    results.value = []
  }
  return { searchText, results, clearSearch }
}

// Opening an address outside the program. In the desktop window the shell
// refuses new windows, so the address goes to the shell's opener, which hands
// it to the system's default application; in a browser it opens as a new
// window with no reference back to the page.
import { openUrl } from '../bridge/shell'
import { isDesktop } from '../db'

export function openOutside(url: string): void {
  if (isDesktop()) {
    void openUrl(url).catch(() => { /* the opener refused the address: nothing opens */ })
    return
  }
  window.open(url, '_blank', 'noopener,noreferrer')
}

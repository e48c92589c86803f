// What the desktop window offers our pages beside the web platform.
interface VtScriptHandler {
  postMessage(message: string | { id: number; index: number; count: number; text: string }): Promise<string>
}

interface Window {
  webkit?: { messageHandlers: Record<string, VtScriptHandler | undefined> }
}

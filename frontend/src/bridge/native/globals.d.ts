// What the desktop window offers our pages beside the web platform.
interface VtScriptHandler {
  postMessage(text: string): Promise<string>
}

interface Window {
  webkit?: { messageHandlers: Record<string, VtScriptHandler | undefined> }
}

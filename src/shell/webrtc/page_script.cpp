// The page's WebRTC objects over the window's own layer: the script built
// from frontend/src/bridge/native/webrtc.ts, embedded in the program.
#include "shell/webrtc/page_script.h"

#include "native_files.h"

namespace vt::shell::webrtc {

std::string page_script() { return std::string(assets::native::webrtc_js); }

}  // namespace vt::shell::webrtc

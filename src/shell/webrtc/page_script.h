// The page's side of the window's WebRTC: a script injected at document start
// into our own pages, after the bridge, that defines RTCPeerConnection,
// RTCDataChannel, RTCSessionDescription, RTCIceCandidate, the transceiver,
// sender and receiver objects and an audio-only getUserMedia, all forwarding
// to the "plugin:webrtc|..." calls and fed by the "webrtc" events.
#pragma once

#include <string>

namespace vt::shell::webrtc {

std::string page_script();

}  // namespace vt::shell::webrtc

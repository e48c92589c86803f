// The page's WebRTC calls ("plugin:webrtc|create", "plugin:webrtc|create_offer",
// ...) on the peer connections this service owns, and the events that come
// back ("webrtc" events: candidates, connection states, data channels and
// their messages), and each connection's audio. Every connection belongs to the service: closing the page
// or the window closes them all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "shell/webrtc/peer.h"

namespace vt::shell::webrtc {

// The name of the event that carries every connection's news to the page.
inline constexpr const char* kEventName = "webrtc";

class WebRtcService {
public:
    using EmitFn = std::function<void(const json& payload)>;
    // Hears the loudness (RMS, dB) measured by a `level` of a playback.
    using LevelFn = std::function<void(std::int64_t pc, double rms_db)>;

    // `dispatch` runs on the thread that calls `handle` (the main thread);
    // `emit` and `on_level` are called there too. `audio` is where every
    // connection's audio comes from and goes to.
    WebRtcService(Dispatcher dispatch, EmitFn emit, AudioPlan audio = {}, LevelFn on_level = {});
    ~WebRtcService();
    WebRtcService(const WebRtcService&) = delete;
    WebRtcService& operator=(const WebRtcService&) = delete;

    // Whether `command` is one of this service's ("plugin:webrtc|...").
    static bool handles(const std::string& command);

    void handle(const IpcRequest& req, ReplyFn reply);

    // Closes every connection (the page went away or the window closes).
    void close_all();
    std::size_t open_connections() const { return peers_.size(); }

private:
    // One call by name, and whether it needs an open connection.
    struct Call;
    struct Row {
        std::string_view call;
        bool on_peer;
        void (*run)(WebRtcService& self, Call& c);
    };
    static const std::vector<Row>& rows();
    PeerEvents events_for(std::int64_t pc);
    Dispatcher dispatch_;
    EmitFn emit_;
    AudioPlan audio_;
    LevelFn on_level_;
    std::map<std::int64_t, std::unique_ptr<PeerConnection>> peers_;
    std::int64_t next_pc_ = 1;
    // Answers that arrive for a connection already closed find this false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vt::shell::webrtc

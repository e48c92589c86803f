// Peer connections on GStreamer's webrtcbin: offers and answers, local and
// remote descriptions, trickled ICE candidates, the ICE servers the page
// passes, data channels carrying text and binary messages, and one audio
// track each way. GStreamer's threads never call the owner directly: every
// event is handed to the owner's dispatcher (the window's main-thread
// dispatch) and delivered there, and only while the connection is still alive.
//
// This is the one place of the shell that uses GStreamer beside GTK,
// WebKitGTK and GIO: the window's WebKitGTK has no WebRTC of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace vt::shell::webrtc {

// One entry of the page's `iceServers`.
struct IceServer {
    std::vector<std::string> urls;  // "stun:host:port", "turn:host:port?transport=udp"
    std::string username;
    std::string credential;
};

// Where a connection's audio comes from and goes to, as GStreamer pipeline
// descriptions: the machine's default input and output, or the test
// program's stand-ins (a tone, and a sink behind `level`).
struct AudioPlan {
    std::string capture = "autoaudiosrc";
    std::string playback = "autoaudiosink";
};

struct PeerConfig {
    std::vector<IceServer> ice_servers;
    AudioPlan audio;
};

// A session description as the page sees it: `type` is "offer" or "answer".
struct Description {
    std::string type;
    std::string sdp;
};

// A trickled candidate. An empty `candidate` marks the end of gathering.
struct Candidate {
    std::string candidate;
    std::string sdp_mid;
    int sdp_mline_index = 0;
};

// The webrtcbin addresses of the page's ICE servers: the first STUN address
// as `stun-server`, every TURN address (with its user and password) for
// `add-turn-server`. Addresses of other schemes are refused.
struct IceUris {
    std::string stun;
    std::vector<std::string> turn;
};
Result<IceUris> ice_uris(const PeerConfig& config);

// What the owner hears, always on its own thread.
struct PeerEvents {
    std::function<void(const Candidate&)> on_ice_candidate;
    // "new", "connecting", "connected", "disconnected", "failed", "closed".
    std::function<void(const std::string& state)> on_connection_state;
    // The remote side opened a channel; its messages follow this call.
    std::function<void(int channel, const std::string& label)> on_data_channel;
    std::function<void(int channel)> on_channel_open;
    std::function<void(int channel)> on_channel_close;
    std::function<void(int channel, const std::string& text)> on_text;
    std::function<void(int channel, const std::vector<std::uint8_t>& bytes)> on_binary;
    // The loudness (RMS, dB) a `level` element of the playback measured.
    std::function<void(double rms_db)> on_playback_level;
};

// Runs a function on the owner's thread, later.
using Dispatcher = std::function<void(std::function<void()>)>;

struct ChannelOptions {
    bool ordered = true;
    int max_retransmits = -1;  // -1: reliable
};

// A closed connection whose data channels opened stops a moment later, on
// a thread of its own, so that its goodbye reaches the far side. This stops
// every such connection at once; the program calls it before it ends.
void finish_closing();

class PeerConnection {
public:
    static Result<std::unique_ptr<PeerConnection>> create(const PeerConfig& config, Dispatcher dispatch,
                                                          PeerEvents events);
    ~PeerConnection();  // closes
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    using DescriptionFn = std::function<void(Result<Description>)>;
    using DoneFn = std::function<void(Result<void>)>;

    // Each answer arrives through the dispatcher.
    void create_offer(DescriptionFn done);
    void create_answer(DescriptionFn done);
    void set_local_description(const Description& desc, DoneFn done);
    void set_remote_description(const Description& desc, DoneFn done);
    Result<void> add_ice_candidate(const Candidate& candidate);

    Result<int> create_data_channel(const std::string& label, const ChannelOptions& options);
    Result<void> send_text(int channel, const std::string& text);
    Result<void> send_binary(int channel, const std::vector<std::uint8_t>& bytes);
    // Bytes queued on the channel and not yet sent.
    Result<std::uint64_t> buffered_amount(int channel) const;
    Result<void> close_channel(int channel);

    // The connection's one audio track each way (Opus). `send`: the capture
    // goes out (muted while `enabled` is false); otherwise audio is only
    // received. What arrives plays on the playback. Before an offer or an
    // answer; once per connection.
    Result<void> add_audio(bool send, bool enabled);
    Result<void> set_capture_enabled(bool enabled);
    Result<void> set_playback_enabled(bool enabled);

    // Closes the connection; no event is delivered afterwards. Idempotent.
    void close();
    bool closed() const;

    struct Impl;

private:
    explicit PeerConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vt::shell::webrtc

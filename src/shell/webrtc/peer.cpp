// Peer connections on webrtcbin. Signal handlers run on GStreamer's threads
// and touch only a `Sink` (the dispatcher and a weak link to the owner's
// side); everything else (the channel table, the page's callbacks) lives on
// the owner's thread and is reached through the dispatcher.
#include "shell/webrtc/peer.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <map>
#include <mutex>

namespace vt::shell::webrtc {
namespace {

using ChannelRef = std::shared_ptr<GstWebRTCDataChannel>;

ChannelRef adopt_channel(GstWebRTCDataChannel* ch) {
    return ChannelRef(ch, [](GstWebRTCDataChannel* c) {
        if (c) g_object_unref(c);
    });
}

// The owner's side: touched on the owner's thread only.
struct Owner {
    PeerEvents events;
    std::map<int, ChannelRef> channels;
    // Answers not given yet, each refused when the connection closes first.
    std::map<std::uint64_t, std::function<void(const Error&)>> pending;
    std::uint64_t next_pending = 1;

    // Registers an answer; the returned function gives it once, on the owner's thread.
    template <class T>
    std::uint64_t expect(std::function<void(Result<T>)> done) {
        std::uint64_t id = next_pending++;
        pending[id] = [done](const Error& e) { done(std::unexpected(e)); };
        return id;
    }
    template <class T>
    void answer(std::uint64_t id, std::function<void(Result<T>)>& done, const Result<T>& value) {
        if (pending.erase(id) == 0) return;
        done(value);
    }
};

// What GStreamer's threads may touch.
struct Sink : std::enable_shared_from_this<Sink> {
    Dispatcher dispatch;
    std::weak_ptr<Owner> owner;
    std::atomic<bool> closed{false};
    std::atomic<int> next_channel{1};

    // Runs `fn` on the owner's thread if the connection is still alive then.
    void post(std::function<void(Owner&)> fn) {
        if (closed.load()) return;
        dispatch([w = owner, fn = std::move(fn)] {
            if (auto o = w.lock()) fn(*o);
        });
    }
};

struct ChannelSink {
    std::shared_ptr<Sink> sink;
    int id;
    std::atomic<bool> open_sent{false};
};

std::string error_text(GError* err, const char* fallback) {
    std::string text = err && err->message ? err->message : fallback;
    if (err) g_error_free(err);
    return text;
}

const char* state_name(GstWebRTCPeerConnectionState s) {
    switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return "new";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return "connecting";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return "connected";
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return "disconnected";
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return "failed";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return "closed";
    }
    return "new";
}

Result<GstWebRTCSDPType> sdp_type(const std::string& type) {
    if (type == "offer") return GST_WEBRTC_SDP_TYPE_OFFER;
    if (type == "answer") return GST_WEBRTC_SDP_TYPE_ANSWER;
    if (type == "pranswer") return GST_WEBRTC_SDP_TYPE_PRANSWER;
    if (type == "rollback") return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    return fail("bad_description", "unknown description type \"" + type + "\"");
}

// ---- channel signals (GStreamer threads) ----------------------------------

void send_open(ChannelSink* cs) {
    if (cs->open_sent.exchange(true)) return;
    cs->sink->post([id = cs->id](Owner& o) {
        if (o.events.on_channel_open) o.events.on_channel_open(id);
    });
}

void on_channel_open(GstWebRTCDataChannel*, gpointer data) { send_open(static_cast<ChannelSink*>(data)); }

void on_channel_close(GstWebRTCDataChannel*, gpointer data) {
    auto* cs = static_cast<ChannelSink*>(data);
    cs->sink->post([id = cs->id](Owner& o) {
        o.channels.erase(id);
        if (o.events.on_channel_close) o.events.on_channel_close(id);
    });
}

void on_channel_string(GstWebRTCDataChannel*, gchar* text, gpointer data) {
    auto* cs = static_cast<ChannelSink*>(data);
    cs->sink->post([id = cs->id, t = std::string(text ? text : "")](Owner& o) {
        if (o.events.on_text) o.events.on_text(id, t);
    });
}

void on_channel_data(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
    auto* cs = static_cast<ChannelSink*>(data);
    gsize size = 0;
    const auto* p = bytes ? static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size)) : nullptr;
    std::vector<std::uint8_t> copy(p, p + size);
    cs->sink->post([id = cs->id, b = std::move(copy)](Owner& o) {
        if (o.events.on_binary) o.events.on_binary(id, b);
    });
}

// Connects the channel's signals; the ChannelSink is freed with the last
// handler. Reports "open" at once when the channel is already open.
ChannelSink* watch_channel(GstWebRTCDataChannel* ch, const std::shared_ptr<Sink>& sink, int id) {
    auto* cs = new ChannelSink{sink, id};
    auto destroy = [](gpointer d, GClosure*) { delete static_cast<ChannelSink*>(d); };
    g_signal_connect_data(ch, "on-open", G_CALLBACK(on_channel_open), cs, destroy, GConnectFlags(0));
    g_signal_connect(ch, "on-close", G_CALLBACK(on_channel_close), cs);
    g_signal_connect(ch, "on-message-string", G_CALLBACK(on_channel_string), cs);
    g_signal_connect(ch, "on-message-data", G_CALLBACK(on_channel_data), cs);
    return cs;
}

// ---- webrtcbin signals (GStreamer threads) --------------------------------

void on_ice_candidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* sink = static_cast<Sink*>(data);
    Candidate c{candidate ? candidate : "", "", static_cast<int>(mline)};
    sink->post([c](Owner& o) {
        if (o.events.on_ice_candidate) o.events.on_ice_candidate(c);
    });
}

void on_gathering_state(GObject* obj, GParamSpec*, gpointer data) {
    GstWebRTCICEGatheringState state{};
    g_object_get(obj, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
    static_cast<Sink*>(data)->post([](Owner& o) {
        if (o.events.on_ice_candidate) o.events.on_ice_candidate(Candidate{});
    });
}

void on_connection_state(GObject* obj, GParamSpec*, gpointer data) {
    GstWebRTCPeerConnectionState state{};
    g_object_get(obj, "connection-state", &state, nullptr);
    static_cast<Sink*>(data)->post([name = std::string(state_name(state))](Owner& o) {
        if (o.events.on_connection_state) o.events.on_connection_state(name);
    });
}

void on_data_channel(GstElement*, GstWebRTCDataChannel* ch, gpointer data) {
    auto* sink = static_cast<Sink*>(data);
    if (sink->closed.load()) return;
    int id = sink->next_channel.fetch_add(1);
    gchar* label = nullptr;
    g_object_get(ch, "label", &label, nullptr);
    std::string name = label ? label : "";
    g_free(label);
    auto ref = adopt_channel(GST_WEBRTC_DATA_CHANNEL(g_object_ref(ch)));
    // Posted before any of the channel's own events, so the owner knows the
    // channel when its first message arrives.
    sink->post([id, name, ref](Owner& o) {
        o.channels[id] = ref;
        if (o.events.on_data_channel) o.events.on_data_channel(id, name);
    });
    ChannelSink* cs = watch_channel(ch, sink->shared_from_this(), id);
    GstWebRTCDataChannelState state{};
    g_object_get(ch, "ready-state", &state, nullptr);
    if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) send_open(cs);
}

}  // namespace

Result<IceUris> ice_uris(const PeerConfig& config) {
    IceUris out;
    for (const auto& server : config.ice_servers) {
        for (const auto& url : server.urls) {
            auto colon = url.find(':');
            std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
            std::string rest = colon == std::string::npos ? "" : url.substr(colon + 1);
            if (rest.starts_with("//")) rest = rest.substr(2);
            if (rest.empty()) return fail("bad_ice_server", "ICE server address \"" + url + "\" has no host");
            if (scheme == "stun" || scheme == "stuns") {
                if (out.stun.empty()) out.stun = "stun://" + rest;
            } else if (scheme == "turn" || scheme == "turns") {
                std::string auth;
                if (!server.username.empty() || !server.credential.empty()) {
                    gchar* u = g_uri_escape_string(server.username.c_str(), nullptr, FALSE);
                    gchar* p = g_uri_escape_string(server.credential.c_str(), nullptr, FALSE);
                    auth = std::string(u) + ":" + p + "@";
                    g_free(u);
                    g_free(p);
                }
                out.turn.push_back(scheme + "://" + auth + rest);
            } else {
                return fail("bad_ice_server", "ICE server address \"" + url + "\" is neither stun: nor turn:");
            }
        }
    }
    return out;
}

struct PeerConnection::Impl {
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;

    Result<ChannelRef> channel(int id) const {
        auto it = owner->channels.find(id);
        if (it == owner->channels.end()) return fail("no_channel", "no open data channel " + std::to_string(id));
        return it->second;
    }

    // Emits a promise-taking signal; `reply` reads the answer on the
    // GStreamer thread and posts what the owner hears.
    void with_promise(std::function<void(GstPromise*)> emit, std::function<void(GstPromise*)> reply) {
        struct Ctx {
            std::function<void(GstPromise*)> reply;
        };
        auto* ctx = new Ctx{std::move(reply)};
        GstPromise* promise = gst_promise_new_with_change_func(
            [](GstPromise* p, gpointer d) { static_cast<Ctx*>(d)->reply(p); }, ctx,
            [](gpointer d) { delete static_cast<Ctx*>(d); });
        emit(promise);
        gst_promise_unref(promise);
    }

    // The promise's error, if its answer carries one.
    static std::string promise_error(GstPromise* p) {
        if (gst_promise_wait(p) != GST_PROMISE_RESULT_REPLIED) return "the operation was interrupted";
        const GstStructure* reply = gst_promise_get_reply(p);
        if (!reply) return "";
        if (gst_structure_has_field(reply, "error")) {
            GError* err = nullptr;
            gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
            return error_text(err, "the operation failed");
        }
        return "";
    }

    void make_description(const char* signal, const char* field, DescriptionFn done) {
        auto sink_ref = sink;
        std::string key = field;
        std::uint64_t ticket = owner->expect<Description>(done);
        with_promise([this, signal](GstPromise* p) { g_signal_emit_by_name(webrtc, signal, nullptr, p); },
                     [sink_ref, key, done, ticket](GstPromise* p) {
                         std::string err = promise_error(p);
                         Result<Description> out = fail("webrtc", err);
                         if (err.empty()) {
                             GstWebRTCSessionDescription* desc = nullptr;
                             const GstStructure* reply = gst_promise_get_reply(p);
                             if (reply) gst_structure_get(reply, key.c_str(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                                                          &desc, nullptr);
                             if (desc) {
                                 gchar* text = gst_sdp_message_as_text(desc->sdp);
                                 out = Description{key, text ? text : ""};
                                 g_free(text);
                                 gst_webrtc_session_description_free(desc);
                             } else {
                                 out = fail("webrtc", "no " + key + " was made");
                             }
                         }
                         sink_ref->post([done, out, ticket](Owner& o) mutable { o.answer(ticket, done, out); });
                     });
    }

    void set_description(const char* signal, const Description& d, DoneFn done) {
        auto type = sdp_type(d.type);
        if (!type) {
            sink->post([done, e = type.error()](Owner&) { done(std::unexpected(e)); });
            return;
        }
        GstSDPMessage* sdp = nullptr;
        // GStreamer's reader takes any text; a description begins with its version line.
        if (!d.sdp.starts_with("v=0") || gst_sdp_message_new_from_text(d.sdp.c_str(), &sdp) != GST_SDP_OK || !sdp) {
            if (sdp) gst_sdp_message_free(sdp);
            sink->post([done](Owner&) { done(fail("bad_description", "the session description cannot be read")); });
            return;
        }
        GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(*type, sdp);
        auto sink_ref = sink;
        std::uint64_t ticket = owner->expect<void>(done);
        with_promise([this, signal, desc](GstPromise* p) { g_signal_emit_by_name(webrtc, signal, desc, p); },
                     [sink_ref, done, ticket](GstPromise* p) {
                         std::string err = promise_error(p);
                         Result<void> out;
                         if (!err.empty()) out = fail("webrtc", err);
                         sink_ref->post([done, out, ticket](Owner& o) mutable { o.answer(ticket, done, out); });
                     });
        gst_webrtc_session_description_free(desc);
    }
};

namespace {
std::once_flag gst_once;
bool gst_ready = false;
std::string gst_error;
}  // namespace

Result<std::unique_ptr<PeerConnection>> PeerConnection::create(const PeerConfig& config, Dispatcher dispatch,
                                                               PeerEvents events) {
    if (!dispatch) return fail("webrtc", "no dispatcher");
    auto uris = ice_uris(config);
    if (!uris) return std::unexpected(uris.error());
    std::call_once(gst_once, [] {
        GError* err = nullptr;
        gst_ready = gst_init_check(nullptr, nullptr, &err);
        if (!gst_ready) gst_error = error_text(err, "GStreamer cannot start");
    });
    if (!gst_ready) return fail("webrtc_unavailable", gst_error);

    auto impl = std::make_unique<Impl>();
    impl->owner->events = std::move(events);
    impl->sink->dispatch = std::move(dispatch);
    impl->sink->owner = impl->owner;
    impl->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!impl->webrtc) return fail("webrtc_unavailable", "GStreamer's webrtcbin is not installed");
    impl->pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(impl->pipeline), impl->webrtc);
    g_object_set(impl->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (!uris->stun.empty()) g_object_set(impl->webrtc, "stun-server", uris->stun.c_str(), nullptr);
    for (const auto& turn : uris->turn) {
        gboolean added = FALSE;
        g_signal_emit_by_name(impl->webrtc, "add-turn-server", turn.c_str(), &added);
        if (!added) {
            gst_object_unref(impl->pipeline);
            return fail("bad_ice_server", "the TURN server is refused");
        }
    }
    Sink* s = impl->sink.get();
    g_signal_connect(impl->webrtc, "on-ice-candidate", G_CALLBACK(on_ice_candidate), s);
    g_signal_connect(impl->webrtc, "notify::ice-gathering-state", G_CALLBACK(on_gathering_state), s);
    g_signal_connect(impl->webrtc, "notify::connection-state", G_CALLBACK(on_connection_state), s);
    g_signal_connect(impl->webrtc, "on-data-channel", G_CALLBACK(on_data_channel), s);
    if (gst_element_set_state(impl->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(impl->pipeline, GST_STATE_NULL);
        gst_object_unref(impl->pipeline);
        return fail("webrtc_unavailable", "the WebRTC pipeline cannot start (is libnice's GStreamer plugin installed?)");
    }
    return std::unique_ptr<PeerConnection>(new PeerConnection(std::move(impl)));
}

PeerConnection::PeerConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PeerConnection::~PeerConnection() { close(); }

bool PeerConnection::closed() const { return impl_->pipeline == nullptr; }

void PeerConnection::close() {
    if (!impl_->pipeline) return;
    impl_->sink->closed.store(true);
    for (auto& [id, ch] : impl_->owner->channels) gst_webrtc_data_channel_close(ch.get());
    gst_element_set_state(impl_->pipeline, GST_STATE_NULL);
    g_signal_handlers_disconnect_by_data(impl_->webrtc, impl_->sink.get());
    for (auto& [id, ch] : impl_->owner->channels)
        g_signal_handlers_disconnect_matched(ch.get(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(on_channel_open), nullptr);
    impl_->owner->channels.clear();
    gst_object_unref(impl_->pipeline);
    impl_->pipeline = nullptr;
    impl_->webrtc = nullptr;
    // Events already queued find no owner; answers still awaited are refused.
    auto pending = std::move(impl_->owner->pending);
    impl_->owner = std::make_shared<Owner>();
    for (auto& [id, refuse] : pending) refuse(Error{"closed", "the connection is closed"});
}

void PeerConnection::create_offer(DescriptionFn done) {
    if (closed()) return done(fail("closed", "the connection is closed"));
    impl_->make_description("create-offer", "offer", std::move(done));
}

void PeerConnection::create_answer(DescriptionFn done) {
    if (closed()) return done(fail("closed", "the connection is closed"));
    impl_->make_description("create-answer", "answer", std::move(done));
}

void PeerConnection::set_local_description(const Description& desc, DoneFn done) {
    if (closed()) return done(fail("closed", "the connection is closed"));
    impl_->set_description("set-local-description", desc, std::move(done));
}

void PeerConnection::set_remote_description(const Description& desc, DoneFn done) {
    if (closed()) return done(fail("closed", "the connection is closed"));
    impl_->set_description("set-remote-description", desc, std::move(done));
}

Result<void> PeerConnection::add_ice_candidate(const Candidate& c) {
    if (closed()) return fail("closed", "the connection is closed");
    if (c.candidate.empty()) return {};  // the end of the remote side's gathering
    if (c.sdp_mline_index < 0) return fail("bad_candidate", "the candidate has no media line");
    std::string text = c.candidate;
    if (text.starts_with("a=")) text = text.substr(2);
    g_signal_emit_by_name(impl_->webrtc, "add-ice-candidate", static_cast<guint>(c.sdp_mline_index), text.c_str());
    return {};
}

Result<int> PeerConnection::create_data_channel(const std::string& label, const ChannelOptions& options) {
    if (closed()) return fail("closed", "the connection is closed");
    GstStructure* opts = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, options.ordered ? TRUE : FALSE,
                                           nullptr);
    if (options.max_retransmits >= 0)
        gst_structure_set(opts, "max-retransmits", G_TYPE_INT, options.max_retransmits, nullptr);
    GstWebRTCDataChannel* ch = nullptr;
    g_signal_emit_by_name(impl_->webrtc, "create-data-channel", label.c_str(), opts, &ch);
    gst_structure_free(opts);
    if (!ch) return fail("webrtc", "the data channel cannot be opened");
    int id = impl_->sink->next_channel.fetch_add(1);
    impl_->owner->channels[id] = adopt_channel(ch);
    watch_channel(ch, impl_->sink, id);
    return id;
}

Result<void> PeerConnection::send_text(int channel, const std::string& text) {
    auto ch = impl_->channel(channel);
    if (!ch) return std::unexpected(ch.error());
    GError* err = nullptr;
    if (!gst_webrtc_data_channel_send_string_full(ch->get(), text.c_str(), &err))
        return fail("send_failed", error_text(err, "the message cannot be sent"));
    return {};
}

Result<void> PeerConnection::send_binary(int channel, const std::vector<std::uint8_t>& bytes) {
    auto ch = impl_->channel(channel);
    if (!ch) return std::unexpected(ch.error());
    GBytes* b = g_bytes_new(bytes.data(), bytes.size());
    GError* err = nullptr;
    bool ok = gst_webrtc_data_channel_send_data_full(ch->get(), b, &err);
    g_bytes_unref(b);
    if (!ok) return fail("send_failed", error_text(err, "the message cannot be sent"));
    return {};
}

Result<std::uint64_t> PeerConnection::buffered_amount(int channel) const {
    auto ch = impl_->channel(channel);
    if (!ch) return std::unexpected(ch.error());
    guint64 amount = 0;
    g_object_get(ch->get(), "buffered-amount", &amount, nullptr);
    return amount;
}

Result<void> PeerConnection::close_channel(int channel) {
    auto ch = impl_->channel(channel);
    if (!ch) return std::unexpected(ch.error());
    gst_webrtc_data_channel_close(ch->get());
    return {};
}

}  // namespace vt::shell::webrtc

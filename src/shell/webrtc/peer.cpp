// Peer connections on webrtcbin. Signal handlers run on GStreamer's threads
// and touch only a `Sink` (the dispatcher and a weak link to the owner's
// side); everything else (the channel table, the page's callbacks) lives on
// the owner's thread and is reached through the dispatcher.
#include "shell/webrtc/peer.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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
    // Runs when a channel opens or the connection connects: the transports
    // exist then.
    std::function<void()> on_transport;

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
    std::atomic<bool> channel_opened{false};  // a data channel of the connection has opened

    // Audio: what the playback is built from, and its volume once built.
    std::string playback;
    GstElement* pipeline = nullptr;  // the connection's, until it closes
    std::mutex audio_mu;
    GstElement* playback_volume = nullptr;
    bool playback_muted = false;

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

// The media line the description bundles its transport on: the one whose
// mid opens its BUNDLE group (read as webrtcbin reads it); none without a
// group or when no line carries that mid (webrtcbin refuses that itself).
std::optional<guint> bundle_line(const GstSDPMessage* sdp) {
    const gchar* group = gst_sdp_message_get_attribute_val(sdp, "group");
    if (!group || !g_str_has_prefix(group, "BUNDLE ")) return std::nullopt;
    gchar** mids = g_strsplit(group + std::strlen("BUNDLE "), " ", 0);
    std::optional<guint> line;
    for (guint i = 0; mids[0] && i < gst_sdp_message_medias_len(sdp); ++i) {
        if (g_strcmp0(gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid"), mids[0]) == 0) {
            line = i;
            break;
        }
    }
    g_strfreev(mids);
    return line;
}

// An answer must bundle on the line its offer bundled on: webrtcbin keeps
// the transport it made for the offer's line, and an answer that moves the
// bundle elsewhere (a browser leaves a refused first line out of its group)
// makes it look for a transport that does not exist and abort the program.
Result<void> check_bundle(std::optional<guint> offered, std::optional<guint> answered) {
    if (!offered || !answered || *offered == *answered) return {};
    return fail("bad_description", "the answer bundles its media on line " + std::to_string(*answered) +
                                       ", not on line " + std::to_string(*offered) +
                                       " as offered (is the first media line refused?)");
}

// ---- channel signals (GStreamer threads) ----------------------------------

void send_open(ChannelSink* cs) {
    if (cs->open_sent.exchange(true)) return;
    cs->sink->channel_opened.store(true);
    cs->sink->post([id = cs->id](Owner& o) {
        if (o.on_transport) o.on_transport();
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

// Where a channel keeps its ChannelSink.
constexpr const char* kChannelSinkKey = "vt-channel-sink";

// Connects the channel's signals; the ChannelSink lives as long as the
// channel itself, so a handler still running (or one signal emitted while
// the connection closes) never finds it freed. Reports "open" at once when
// the channel is already open.
ChannelSink* watch_channel(GstWebRTCDataChannel* ch, const std::shared_ptr<Sink>& sink, int id) {
    auto* cs = new ChannelSink{sink, id};
    g_object_set_data_full(G_OBJECT(ch), kChannelSinkKey, cs, [](gpointer d) { delete static_cast<ChannelSink*>(d); });
    g_signal_connect(ch, "on-open", G_CALLBACK(on_channel_open), cs);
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

// The transport under the channels is gone: each of them is closed.
void close_channels(Owner& o) {
    auto channels = std::move(o.channels);
    o.channels.clear();
    for (auto& [id, ch] : channels)
        if (o.events.on_channel_close) o.events.on_channel_close(id);
}

void on_connection_state(GObject* obj, GParamSpec*, gpointer data) {
    GstWebRTCPeerConnectionState state{};
    g_object_get(obj, "connection-state", &state, nullptr);
    static_cast<Sink*>(data)->post([name = std::string(state_name(state))](Owner& o) {
        if (name == "connected" && o.on_transport) o.on_transport();
        if (o.events.on_connection_state) o.events.on_connection_state(name);
        if (name == "failed") close_channels(o);
    });
}

// The SCTP association ends (the far side closed its connection or the
// transport failed): every channel of the connection is closed.
// The DTLS transport under the data channels ends: the far side closed its
// connection (or went away, or the transport failed). Its channels are
// closed, as the far side's own are, and the connection reports it.
void on_dtls_state(GObject* obj, GParamSpec*, gpointer data) {
    GstWebRTCDTLSTransportState state{};
    g_object_get(obj, "state", &state, nullptr);
    if (state != GST_WEBRTC_DTLS_TRANSPORT_STATE_CLOSED && state != GST_WEBRTC_DTLS_TRANSPORT_STATE_FAILED) return;
    bool failed = state == GST_WEBRTC_DTLS_TRANSPORT_STATE_FAILED;
    static_cast<Sink*>(data)->post([failed](Owner& o) {
        close_channels(o);
        if (o.events.on_connection_state) o.events.on_connection_state(failed ? "failed" : "disconnected");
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

// ---- audio (GStreamer threads) --------------------------------------------

// RTP as the connection sends and expects it: Opus with the payload type
// browsers offer it under, and its two channels named (an offer made before
// the capture's first caps reach webrtcbin takes its codec from these; a
// bare "OPUS/48000" is a codec browsers do not know and refuse the line).
constexpr const char* kOpusCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";

// A decoded stream of the far side: the first one plays on the playback.
// The decoder holds its own reference to the sink (it may outlive the
// connection's close by a streaming thread's last call).
void on_decoded_pad(GstElement*, GstPad* pad, gpointer data) {
    Sink* sink = static_cast<std::shared_ptr<Sink>*>(data)->get();
    if (sink->closed.load()) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    bool audio = caps && gst_caps_get_size(caps) > 0 &&
                 g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps) gst_caps_unref(caps);
    if (!audio) return;
    std::lock_guard lk(sink->audio_mu);
    if (sink->playback_volume || !sink->pipeline || sink->closed.load()) return;  // one track each way; closing
    std::string desc = "audioconvert ! audioresample ! volume name=playback_volume ! " + sink->playback;
    GError* err = nullptr;
    GstElement* bin = gst_parse_bin_from_description(desc.c_str(), TRUE, &err);
    if (!bin) {
        g_printerr("webrtc: the audio playback cannot be built: %s\n", error_text(err, "unknown error").c_str());
        return;
    }
    sink->playback_volume = gst_bin_get_by_name(GST_BIN(bin), "playback_volume");
    if (sink->playback_volume) g_object_set(sink->playback_volume, "mute", sink->playback_muted ? TRUE : FALSE, nullptr);
    gst_bin_add(GST_BIN(sink->pipeline), bin);
    GstPad* in = gst_element_get_static_pad(bin, "sink");
    if (in && gst_pad_link(pad, in) == GST_PAD_LINK_OK) gst_element_sync_state_with_parent(bin);
    else g_printerr("webrtc: the audio playback cannot be linked\n");
    if (in) gst_object_unref(in);
}

// A stream of the far side arrives on webrtcbin: decoded, then played.
void on_incoming_pad(GstElement*, GstPad* pad, gpointer data) {
    auto* sink = static_cast<Sink*>(data);
    if (sink->closed.load() || GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    std::lock_guard lk(sink->audio_mu);
    if (!sink->pipeline) return;  // closing
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    if (!decode) return;
    g_signal_connect_data(decode, "pad-added", G_CALLBACK(on_decoded_pad),
                          new std::shared_ptr<Sink>(sink->shared_from_this()),
                          [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<Sink>*>(d); }, GConnectFlags(0));
    gst_bin_add(GST_BIN(sink->pipeline), decode);
    gst_element_sync_state_with_parent(decode);
    GstPad* in = gst_element_get_static_pad(decode, "sink");
    if (gst_pad_link(pad, in) != GST_PAD_LINK_OK) g_printerr("webrtc: an incoming stream cannot be decoded\n");
    gst_object_unref(in);
}

// The pipeline's messages, on the thread that posts them: the playback's
// levels go to the owner, errors to the log; nothing is kept.
GstBusSyncReply on_bus_message(GstBus*, GstMessage* msg, gpointer data) {
    auto* sink = static_cast<Sink*>(data);
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        g_printerr("webrtc: %s: %s\n", GST_MESSAGE_SRC_NAME(msg) ? GST_MESSAGE_SRC_NAME(msg) : "pipeline",
                   error_text(err, "pipeline error").c_str());
    } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ELEMENT) {
        const GstStructure* st = gst_message_get_structure(msg);
        const GValue* rms = st && gst_structure_has_name(st, "level") ? gst_structure_get_value(st, "rms") : nullptr;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // `level` reports its channels as a GValueArray
        if (rms && G_VALUE_HOLDS(rms, g_value_array_get_type())) {
            auto* values = static_cast<GValueArray*>(g_value_get_boxed(rms));
            double loudest = -700.0;
            for (guint i = 0; values && i < values->n_values; ++i)
                loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(values, i)));
            sink->post([loudest](Owner& o) {
                if (o.events.on_playback_level) o.events.on_playback_level(loudest);
            });
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return GST_BUS_DROP;
}

// ---- stopping a closed connection (a thread of its own) -------------------

// The pipeline of a connection whose data channels opened runs on for a
// moment after the connection closes. The page closes its channels and then
// the connection, and the last packets (the answer to the far side's reset
// of its stream, which is what closes the channel over there) are still
// passing through the pipeline's threads then: stopping at once flushes
// them, and a browser on the far side sees its channel closed only when its
// ICE checks give up, half a minute later. Nothing reaches the connection's
// owner while the pipeline runs on (its sink is closed), and its audio is
// muted. The sink stays alive until the pipeline has stopped, for the
// signal handlers still connected to it.
class Closer {
public:
    static Closer& instance() {
        static Closer closer;
        return closer;
    }
    ~Closer() { finish(); }

    void stop_later(GstElement* pipeline, std::shared_ptr<Sink> sink) {
        {
            std::lock_guard lk(mu_);
            if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
            queue_.push_back({pipeline, std::move(sink), std::chrono::steady_clock::now() + kGrace});
        }
        cv_.notify_all();
    }

    // Stops every pipeline still running on, now.
    void finish() {
        std::thread worker;
        {
            std::lock_guard lk(mu_);
            stopping_ = true;
            worker = std::move(worker_);
        }
        cv_.notify_all();
        if (worker.joinable()) worker.join();
        std::lock_guard lk(mu_);
        stopping_ = false;
    }

    static void stop(GstElement* pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }

private:
    static constexpr auto kGrace = std::chrono::milliseconds(500);
    struct Item {
        GstElement* pipeline;
        std::shared_ptr<Sink> sink;
        std::chrono::steady_clock::time_point until;
    };

    // Items arrive in the order of their deadlines; only this thread takes
    // them out. Each stops at its deadline, or at once when finishing.
    void run() {
        std::unique_lock lk(mu_);
        for (;;) {
            cv_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            cv_.wait_until(lk, queue_.front().until, [&] { return stopping_; });
            Item item = std::move(queue_.front());
            queue_.pop_front();
            lk.unlock();
            stop(item.pipeline);
            item.sink.reset();  // the sink outlives the pipeline's threads
            lk.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    std::thread worker_;
    bool stopping_ = false;
};

}  // namespace

void finish_closing() { Closer::instance().finish(); }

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
    GstWebRTCDTLSTransport* dtls = nullptr;  // watched once the first channel is open
    AudioPlan audio;
    bool audio_added = false;
    GstElement* capture_volume = nullptr;
    // The bundle line of the last offer given, either side's: its answer
    // must keep it.
    std::optional<guint> offer_bundle;

    Result<void> add_audio(bool send, bool enabled) {
        if (audio_added) return fail("audio", "the connection already carries audio");
        if (!send) {
            GstCaps* caps = gst_caps_from_string(kOpusCaps);
            GstWebRTCRTPTransceiver* t = nullptr;
            g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &t);
            gst_caps_unref(caps);
            if (!t) return fail("audio", "the audio cannot be received");
            gst_object_unref(t);
            audio_added = true;
            return {};
        }
        std::string desc = audio.capture +
                           " ! audioconvert ! audioresample ! volume name=capture_volume ! queue ! opusenc ! "
                           "rtpopuspay pt=111 ! capsfilter caps=\"" + kOpusCaps + "\"";
        GError* err = nullptr;
        GstElement* bin = gst_parse_bin_from_description(desc.c_str(), TRUE, &err);
        if (!bin) return fail("audio_unavailable", "the audio capture cannot be built: " + error_text(err, "unknown error"));
        GstElement* volume = gst_bin_get_by_name(GST_BIN(bin), "capture_volume");
        g_object_set(volume, "mute", enabled ? FALSE : TRUE, nullptr);
        gst_bin_add(GST_BIN(pipeline), bin);
        GstPad* out = gst_element_get_static_pad(bin, "src");
        GstPad* in = gst_element_request_pad_simple(webrtc, "sink_%u");
        bool linked = out && in && gst_pad_link(out, in) == GST_PAD_LINK_OK;
        if (in) {
            GstWebRTCRTPTransceiver* t = nullptr;
            g_object_get(in, "transceiver", &t, nullptr);
            if (t) {
                g_object_set(t, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
                gst_object_unref(t);
            }
        }
        if (out) gst_object_unref(out);
        if (!linked || !gst_element_sync_state_with_parent(bin)) {
            if (in) {
                gst_element_release_request_pad(webrtc, in);
                gst_object_unref(in);
            }
            gst_element_set_state(bin, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(pipeline), bin);
            gst_object_unref(volume);
            return fail("audio_unavailable", "the audio capture cannot start");
        }
        gst_object_unref(in);
        capture_volume = volume;
        audio_added = true;
        return {};
    }

    bool keepalive_checked = false;

    // ICE agents keep their connection alive with checks the far side must
    // answer, so that a peer that vanishes without a word fails the
    // connection (libnice's default only announces itself).
    void ask_keepalive_answers() {
        if (keepalive_checked) return;
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(webrtc));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* e = G_OBJECT(g_value_get_object(&item));
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), "agent")) {
                GObject* agent = nullptr;
                g_object_get(e, "agent", &agent, nullptr);
                if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "keepalive-conncheck")) {
                    g_object_set(agent, "keepalive-conncheck", TRUE, nullptr);
                    keepalive_checked = true;
                }
                if (agent) g_object_unref(agent);
            }
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }

    // Watches the transports under the channels (they exist once one is
    // open or the connection connects).
    void watch_transport() {
        if (!webrtc) return;
        ask_keepalive_answers();
        if (dtls) return;
        GstWebRTCSCTPTransport* sctp = nullptr;
        g_object_get(webrtc, "sctp-transport", &sctp, nullptr);
        if (!sctp) return;
        g_object_get(sctp, "transport", &dtls, nullptr);
        g_object_unref(sctp);
        if (dtls) g_signal_connect(dtls, "notify::state", G_CALLBACK(on_dtls_state), sink.get());
    }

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
        if (*type == GST_WEBRTC_SDP_TYPE_OFFER) {
            offer_bundle = bundle_line(sdp);
        } else if (*type == GST_WEBRTC_SDP_TYPE_ANSWER || *type == GST_WEBRTC_SDP_TYPE_PRANSWER) {
            if (auto fits = check_bundle(offer_bundle, bundle_line(sdp)); !fits) {
                gst_sdp_message_free(sdp);
                sink->post([done, e = fits.error()](Owner&) { done(std::unexpected(e)); });
                return;
            }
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
    g_signal_connect(impl->webrtc, "pad-added", G_CALLBACK(on_incoming_pad), s);
    impl->audio = config.audio;
    s->playback = config.audio.playback;
    s->pipeline = impl->pipeline;
    GstBus* bus = gst_element_get_bus(impl->pipeline);
    gst_bus_set_sync_handler(bus, on_bus_message, s, nullptr);
    gst_object_unref(bus);
    Impl* raw = impl.get();
    impl->owner->on_transport = [raw] { raw->watch_transport(); };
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
    {
        // No stream of the far side joins the pipeline while it stops.
        std::lock_guard lk(impl_->sink->audio_mu);
        impl_->sink->pipeline = nullptr;
        if (impl_->sink->playback_volume) {
            g_object_set(impl_->sink->playback_volume, "mute", TRUE, nullptr);
            gst_object_unref(impl_->sink->playback_volume);
        }
        impl_->sink->playback_volume = nullptr;
    }
    if (impl_->capture_volume) {
        g_object_set(impl_->capture_volume, "mute", TRUE, nullptr);
        gst_object_unref(impl_->capture_volume);
    }
    impl_->capture_volume = nullptr;
    for (auto& [id, ch] : impl_->owner->channels) gst_webrtc_data_channel_close(ch.get());
    g_signal_handlers_disconnect_by_data(impl_->webrtc, impl_->sink.get());
    if (impl_->dtls) {
        g_signal_handlers_disconnect_by_data(impl_->dtls, impl_->sink.get());
        g_object_unref(impl_->dtls);
        impl_->dtls = nullptr;
    }
    for (auto& [id, ch] : impl_->owner->channels)
        if (gpointer cs = g_object_get_data(G_OBJECT(ch.get()), kChannelSinkKey))
            g_signal_handlers_disconnect_by_data(ch.get(), cs);
    impl_->owner->channels.clear();
    // The pipeline's reference goes to whoever stops it.
    if (impl_->sink->channel_opened.load())
        Closer::instance().stop_later(impl_->pipeline, impl_->sink);
    else
        Closer::stop(impl_->pipeline);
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

namespace vt::shell::webrtc {

Result<void> PeerConnection::add_audio(bool send, bool enabled) {
    if (closed()) return fail("closed", "the connection is closed");
    return impl_->add_audio(send, enabled);
}

Result<void> PeerConnection::set_capture_enabled(bool enabled) {
    if (closed()) return fail("closed", "the connection is closed");
    if (!impl_->capture_volume) return fail("no_audio", "the connection sends no audio");
    g_object_set(impl_->capture_volume, "mute", enabled ? FALSE : TRUE, nullptr);
    return {};
}

Result<void> PeerConnection::set_playback_enabled(bool enabled) {
    if (closed()) return fail("closed", "the connection is closed");
    std::lock_guard lk(impl_->sink->audio_mu);
    impl_->sink->playback_muted = !enabled;
    if (impl_->sink->playback_volume) g_object_set(impl_->sink->playback_volume, "mute", enabled ? FALSE : TRUE, nullptr);
    return {};
}

}  // namespace vt::shell::webrtc

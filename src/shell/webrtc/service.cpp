// The page's WebRTC calls: argument reading, the table of calls, and the
// events of each connection as the page's script expects them.
#include "shell/webrtc/service.h"

#include <optional>

#include "shell/services.h"

namespace vt::shell::webrtc {
namespace {

constexpr std::string_view kPrefix = "plugin:webrtc|";

std::string rejection(const std::string& command, const std::string& why) { return command + ": " + why; }

// Gives nullopt for a missing key and for a value not stored as an integer: the text "3" and the
// float 3.0 both count as missing.
std::optional<std::int64_t> int_arg(const json& a, const char* key) {
    auto it = a.find(key);
    if (it == a.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

json bytes_value(const std::vector<std::uint8_t>& b) {
    return json{{kBytesKey, base64_encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))}};
}

// An absent or null config or iceServers means no servers, while one of the wrong type is refused.
// The audio plan is not read from the page: "create" puts the service's own in.
Result<PeerConfig> read_config(const json& a) {
    PeerConfig config;
    auto c = a.find("config");
    if (c == a.end() || c->is_null()) return config;
    if (!c->is_object()) return fail("bad_args", "config must be an object");
    auto servers = c->find("iceServers");
    if (servers == c->end() || servers->is_null()) return config;
    if (!servers->is_array()) return fail("bad_args", "iceServers must be an array");
    for (const auto& s : *servers) {
        if (!s.is_object()) return fail("bad_args", "each ICE server must be an object");
        IceServer server;
        auto urls = s.find("urls");
        // One address may come as a plain string, several as an array. Array entries that are not
        // strings are skipped, so ["stun:a:1", 5] leaves one address; urls of another type, or
        // none, refuse the whole config.
        if (urls != s.end() && urls->is_string()) server.urls.push_back(*urls);
        else if (urls != s.end() && urls->is_array()) {
            for (const auto& u : *urls)
                if (u.is_string()) server.urls.push_back(u);
        } else {
            return fail("bad_args", "an ICE server has no urls");
        }
        if (auto u = s.find("username"); u != s.end() && u->is_string()) server.username = *u;
        if (auto p = s.find("credential"); p != s.end() && p->is_string()) server.credential = *p;
        config.ice_servers.push_back(std::move(server));
    }
    return config;
}

// Checks the shape only: both fields must be texts, but which type was named and what the SDP says
// pass on unjudged to the connection.
Result<Description> read_description(const json& a) {
    auto d = a.find("description");
    if (d == a.end() || !d->is_object()) return fail("bad_args", "description must be an object");
    auto type = d->find("type");
    auto sdp = d->find("sdp");
    if (type == d->end() || !type->is_string() || sdp == d->end() || !sdp->is_string())
        return fail("bad_args", "description needs a type and an sdp text");
    return Description{*type, *sdp};
}

}  // namespace

WebRtcService::WebRtcService(Dispatcher dispatch, EmitFn emit, AudioPlan audio, LevelFn on_level)
    : dispatch_(std::move(dispatch)), emit_(std::move(emit)), audio_(std::move(audio)), on_level_(std::move(on_level)) {}

// The flag goes down first, so an answer that arrives later finds it false and does not reply. The
// connections are closed before finish_closing because closing is what can leave one lingering for
// its goodbye; finish_closing then stops every such connection of the program, not just this
// service's.
WebRtcService::~WebRtcService() {
    *alive_ = false;
    close_all();
    finish_closing();
}

bool WebRtcService::handles(const std::string& command) { return command.starts_with(kPrefix); }

// Destroying a PeerConnection closes it. The id counter and the alive flag stay as they are, so
// the service can open new connections afterwards, under ids not used before.
void WebRtcService::close_all() { peers_.clear(); }

// The callbacks hold a bare `this` and do not test alive_. They rely on the service owning the
// connections and on a closed one delivering no more events; a connection that outlived the
// service would break this.
PeerEvents WebRtcService::events_for(std::int64_t pc) {
    PeerEvents e;
    auto send = [this, pc](json payload) {
        payload["pc"] = pc;
        if (emit_) emit_(payload);
    };
    e.on_ice_candidate = [send](const Candidate& c) {
        // An empty candidate goes out as null, the page's sign that gathering has ended. Without a
        // mid the line index stands in as text, so index 0 gives sdpMid "0".
        json candidate = nullptr;
        if (!c.candidate.empty())
            candidate = json{{"candidate", c.candidate}, {"sdpMid", c.sdp_mid.empty() ? json(std::to_string(c.sdp_mline_index)) : json(c.sdp_mid)},
                             {"sdpMLineIndex", c.sdp_mline_index}};
        send(json{{"type", "icecandidate"}, {"candidate", candidate}});
    };
    e.on_connection_state = [send](const std::string& s) { send(json{{"type", "connectionstatechange"}, {"state", s}}); };
    e.on_data_channel = [send](int ch, const std::string& label) {
        send(json{{"type", "datachannel"}, {"channel", ch}, {"label", label}});
    };
    e.on_channel_open = [send](int ch) { send(json{{"type", "open"}, {"channel", ch}}); };
    e.on_channel_close = [send](int ch) { send(json{{"type", "close"}, {"channel", ch}}); };
    e.on_text = [send](int ch, const std::string& t) { send(json{{"type", "message"}, {"channel", ch}, {"data", t}}); };
    e.on_binary = [send](int ch, const std::vector<std::uint8_t>& b) {
        send(json{{"type", "message"}, {"channel", ch}, {"data", bytes_value(b)}});
    };
    if (on_level_) e.on_playback_level = [this, pc](double db) { on_level_(pc, db); };
    return e;
}

// One call of the page: its arguments, its answer and, for every call but
// "create", the connection it names.
struct WebRtcService::Call {
    // These three refer to what handle was given and hold only while it runs, so an answer that
    // comes later has to copy what it needs.
    const std::string& name;
    const json& a;
    ReplyFn& reply;
    // Set by handle only for rows that need a connection, as is the flag below. "create" runs with
    // both at their defaults, so it must not use peer(), on_description() or on_done().
    std::map<std::int64_t, std::unique_ptr<PeerConnection>>::iterator it{};
    std::shared_ptr<bool> alive{};

    PeerConnection& peer() const { return *it->second; }
    void refuse(const std::string& why) const { reply(IpcReply::reject(rejection(name, why))); }
    void refuse_error(const Error& e) const { refuse(e.message); }
    // The answers of the connection's asynchronous calls.
    std::function<void(Result<Description>)> on_description() const {
        // Copies the reply, the name and the flag, since the Call may be gone when the answer
        // arrives. The flag turns false only in the service's destructor; closing a single
        // connection does not silence its pending answers here.
        return [reply = reply, alive = alive, name = name](Result<Description> d) {
            if (!*alive) return;
            if (!d) return reply(IpcReply::reject(rejection(name, d.error().message)));
            reply(IpcReply::resolve(ordered_json{{"type", d->type}, {"sdp", d->sdp}}));
        };
    }
    std::function<void(Result<void>)> on_done() const {
        return [reply = reply, alive = alive, name = name](Result<void> r) {
            if (!*alive) return;
            if (!r) return reply(IpcReply::reject(rejection(name, r.error().message)));
            reply(IpcReply::resolve(nullptr));
        };
    }
    void answer(const Result<void>& r) const {
        if (!r) return refuse_error(r.error());
        reply(IpcReply::resolve(nullptr));
    }
    // Sends the refusal itself when the key is missing, so a caller that gets nullopt must return
    // without replying again.
    std::optional<int> channel() const {
        auto ch = int_arg(a, "channel");
        if (!ch) refuse("missing required key channel");
        return ch ? std::optional<int>(static_cast<int>(*ch)) : std::nullopt;
    }
    std::optional<bool> enabled() const {
        auto e = a.find("enabled");
        if (e == a.end() || !e->is_boolean()) {
            refuse("missing required key enabled");
            return std::nullopt;
        }
        return e->get<bool>();
    }
};

// Every call by name (after "plugin:webrtc|"); all but "create" name a
// connection ("pc") that must be open.
const std::vector<WebRtcService::Row>& WebRtcService::rows() {
    // Built on the first call. The lambdas capture nothing, which lets them convert to Row's plain
    // function pointer; the service and the call come in as arguments.
    static const std::vector<Row> table = {
        {"create", false,
         [](WebRtcService& s, Call& c) {
             auto config = read_config(c.a);
             if (!config) return c.refuse_error(config.error());
             config->audio = s.audio_;
             // The id is taken before the connection exists because its events carry it. A failed
             // creation uses the number up: if 1 fails, the next attempt gets 2.
             std::int64_t id = s.next_pc_++;
             auto peer = PeerConnection::create(*config, s.dispatch_, s.events_for(id));
             if (!peer) return c.refuse_error(peer.error());
             s.peers_[id] = std::move(*peer);
             c.reply(IpcReply::resolve(ordered_json{{"pc", id}}));
         }},
        {"create_offer", true, [](WebRtcService&, Call& c) { c.peer().create_offer(c.on_description()); }},
        {"create_answer", true, [](WebRtcService&, Call& c) { c.peer().create_answer(c.on_description()); }},
        {"set_local_description", true,
         [](WebRtcService&, Call& c) {
             auto d = read_description(c.a);
             if (!d) return c.refuse_error(d.error());
             c.peer().set_local_description(*d, c.on_done());
         }},
        {"set_remote_description", true,
         [](WebRtcService&, Call& c) {
             auto d = read_description(c.a);
             if (!d) return c.refuse_error(d.error());
             c.peer().set_remote_description(*d, c.on_done());
         }},
        {"add_ice_candidate", true,
         [](WebRtcService&, Call& c) {
             // An absent or null candidate leaves the text empty, which marks the end of
             // gathering. Fields of the wrong type are passed over and keep their defaults, so the
             // line index falls back to 0.
             Candidate candidate;
             auto cj = c.a.find("candidate");
             if (cj != c.a.end() && cj->is_object()) {
                 if (auto t = cj->find("candidate"); t != cj->end() && t->is_string()) candidate.candidate = *t;
                 if (auto m = cj->find("sdpMid"); m != cj->end() && m->is_string()) candidate.sdp_mid = *m;
                 if (auto i = cj->find("sdpMLineIndex"); i != cj->end() && i->is_number_integer()) candidate.sdp_mline_index = *i;
             } else if (cj != c.a.end() && !cj->is_null()) {
                 return c.refuse("candidate must be an object or null");
             }
             c.answer(c.peer().add_ice_candidate(candidate));
         }},
        {"create_data_channel", true,
         [](WebRtcService&, Call& c) {
             ChannelOptions options;
             auto label = c.a.find("label");
             if (label == c.a.end() || !label->is_string()) return c.refuse("missing required key label");
             if (auto o = c.a.find("ordered"); o != c.a.end() && o->is_boolean()) options.ordered = *o;
             if (auto m = int_arg(c.a, "maxRetransmits")) options.max_retransmits = static_cast<int>(*m);
             auto ch = c.peer().create_data_channel(*label, options);
             if (!ch) return c.refuse_error(ch.error());
             c.reply(IpcReply::resolve(ordered_json{{"channel", *ch}}));
         }},
        {"send", true,
         [](WebRtcService&, Call& c) {
             auto channel = c.channel();
             if (!channel) return;
             auto data = c.a.find("data");
             Result<void> r;
             // A string goes out as text, an object holding base64 under kBytesKey as bytes. The
             // contains test has to come before the [] because reading a missing key of a const
             // json that way is undefined.
             if (data != c.a.end() && data->is_string()) {
                 r = c.peer().send_text(*channel, *data);
             } else if (data != c.a.end() && data->is_object() && data->contains(kBytesKey) && (*data)[kBytesKey].is_string()) {
                 auto bytes = base64_decode((*data)[kBytesKey].get<std::string>());
                 if (!bytes) return c.refuse("data is not standard base64");
                 r = c.peer().send_binary(*channel, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
             } else {
                 return c.refuse("data must be a text or bytes");
             }
             if (!r) return c.refuse_error(r.error());
             // The answer is what the channel still holds, for the page's bufferedAmount.
             auto held = c.peer().buffered_amount(*channel);
             // The send has succeeded by now, so a failed count is answered with 0; a rejection
             // would tell the page that the message was not sent.
             c.reply(IpcReply::resolve(held ? *held : 0));
         }},
        {"buffered_amount", true,
         [](WebRtcService&, Call& c) {
             auto channel = c.channel();
             if (!channel) return;
             auto n = c.peer().buffered_amount(*channel);
             if (!n) return c.refuse_error(n.error());
             c.reply(IpcReply::resolve(*n));
         }},
        {"close_channel", true,
         [](WebRtcService&, Call& c) {
             auto channel = c.channel();
             if (!channel) return;
             c.answer(c.peer().close_channel(*channel));
         }},
        {"add_audio", true,
         [](WebRtcService&, Call& c) {
             // A missing or non-boolean flag counts as true, so a call with neither sends the
             // capture unmuted, while {"send": false} only receives.
             auto flag = [&](const char* key, bool fallback) {
                 auto f = c.a.find(key);
                 return f != c.a.end() && f->is_boolean() ? f->get<bool>() : fallback;
             };
             c.answer(c.peer().add_audio(flag("send", true), flag("enabled", true)));
         }},
        {"set_audio_enabled", true,
         [](WebRtcService&, Call& c) {
             auto on = c.enabled();
             if (on) c.answer(c.peer().set_capture_enabled(*on));
         }},
        {"set_playback_enabled", true,
         [](WebRtcService&, Call& c) {
             auto on = c.enabled();
             if (on) c.answer(c.peer().set_playback_enabled(*on));
         }},
        {"close", true,
         [](WebRtcService& s, Call& c) {
             // Erasing destroys and so closes the connection. It also invalidates `it`, so peer()
             // must not be called after this.
             s.peers_.erase(c.it);
             c.reply(IpcReply::resolve(nullptr));
         }},
    };
    return table;
}

void WebRtcService::handle(const IpcRequest& req, ReplyFn reply) {
    const std::string& name = req.command;
    // The prefix is cut by length without being compared, so the command must have passed handles
    // first: "plugin:webrtc|send" loses 14 characters and leaves "send". The clamp keeps substr
    // from throwing on a shorter name.
    const std::string_view call = std::string_view(name).substr(std::min(name.size(), kPrefix.size()));
    Call c{name, req.args, reply};
    const Row* row = nullptr;
    for (const Row& r : rows())
        if (r.call == call) row = &r;
    if (row && !row->on_peer) return row->run(*this, c);

    auto pc_id = int_arg(req.args, "pc");
    if (!pc_id) return c.refuse("missing required key pc");
    c.it = peers_.find(*pc_id);
    if (c.it == peers_.end()) {
        // Closing twice is no error: after the first close has erased the id, the second resolves
        // too. So does a close for an id that was never given out.
        if (call == "close") return reply(IpcReply::resolve(nullptr));  // already closed
        return c.refuse("no connection " + std::to_string(*pc_id));
    }
    if (!row) return c.refuse("unknown call");
    c.alive = alive_;
    row->run(*this, c);
}

}  // namespace vt::shell::webrtc

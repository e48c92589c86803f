// The page's WebRTC calls: argument reading, the table of calls, and the
// events of each connection as the page's script expects them.
#include "shell/webrtc/service.h"

#include <optional>

#include "shell/services.h"

namespace vt::shell::webrtc {
namespace {

constexpr std::string_view kPrefix = "plugin:webrtc|";

std::string rejection(const std::string& command, const std::string& why) { return command + ": " + why; }

std::optional<std::int64_t> int_arg(const json& a, const char* key) {
    auto it = a.find(key);
    if (it == a.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

json bytes_value(const std::vector<std::uint8_t>& b) {
    return json{{kBytesKey, base64_encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))}};
}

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

WebRtcService::~WebRtcService() {
    *alive_ = false;
    close_all();
}

bool WebRtcService::handles(const std::string& command) { return command.starts_with(kPrefix); }

void WebRtcService::close_all() { peers_.clear(); }

PeerEvents WebRtcService::events_for(std::int64_t pc) {
    PeerEvents e;
    auto send = [this, pc](json payload) {
        payload["pc"] = pc;
        if (emit_) emit_(payload);
    };
    e.on_ice_candidate = [send](const Candidate& c) {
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

void WebRtcService::handle(const IpcRequest& req, ReplyFn reply) {
    const std::string& name = req.command;
    const std::string call = name.substr(std::min(name.size(), kPrefix.size()));
    const json& a = req.args;
    auto refuse = [&](const std::string& why) { reply(IpcReply::reject(rejection(name, why))); };
    auto refuse_error = [&](const Error& e) { refuse(e.message); };

    if (call == "create") {
        auto config = read_config(a);
        if (!config) return refuse_error(config.error());
        config->audio = audio_;
        std::int64_t id = next_pc_++;
        auto peer = PeerConnection::create(*config, dispatch_, events_for(id));
        if (!peer) return refuse_error(peer.error());
        peers_[id] = std::move(*peer);
        return reply(IpcReply::resolve(ordered_json{{"pc", id}}));
    }

    auto pc_id = int_arg(a, "pc");
    if (!pc_id) return refuse("missing required key pc");
    auto it = peers_.find(*pc_id);
    if (it == peers_.end()) {
        if (call == "close") return reply(IpcReply::resolve(nullptr));  // already closed
        return refuse("no connection " + std::to_string(*pc_id));
    }
    PeerConnection& peer = *it->second;
    auto alive = alive_;
    // Answers of the connection's asynchronous calls.
    auto on_description = [reply, alive, name](Result<Description> d) {
        if (!*alive) return;
        if (!d) return reply(IpcReply::reject(rejection(name, d.error().message)));
        reply(IpcReply::resolve(ordered_json{{"type", d->type}, {"sdp", d->sdp}}));
    };
    auto on_done = [reply, alive, name](Result<void> r) {
        if (!*alive) return;
        if (!r) return reply(IpcReply::reject(rejection(name, r.error().message)));
        reply(IpcReply::resolve(nullptr));
    };

    if (call == "create_offer") return peer.create_offer(on_description);
    if (call == "create_answer") return peer.create_answer(on_description);
    if (call == "set_local_description" || call == "set_remote_description") {
        auto d = read_description(a);
        if (!d) return refuse_error(d.error());
        if (call == "set_local_description") return peer.set_local_description(*d, on_done);
        return peer.set_remote_description(*d, on_done);
    }
    if (call == "add_ice_candidate") {
        Candidate c;
        auto cj = a.find("candidate");
        if (cj != a.end() && cj->is_object()) {
            if (auto t = cj->find("candidate"); t != cj->end() && t->is_string()) c.candidate = *t;
            if (auto m = cj->find("sdpMid"); m != cj->end() && m->is_string()) c.sdp_mid = *m;
            if (auto i = cj->find("sdpMLineIndex"); i != cj->end() && i->is_number_integer()) c.sdp_mline_index = *i;
        } else if (cj != a.end() && !cj->is_null()) {
            return refuse("candidate must be an object or null");
        }
        auto r = peer.add_ice_candidate(c);
        if (!r) return refuse_error(r.error());
        return reply(IpcReply::resolve(nullptr));
    }
    if (call == "create_data_channel") {
        ChannelOptions options;
        auto label = a.find("label");
        if (label == a.end() || !label->is_string()) return refuse("missing required key label");
        if (auto o = a.find("ordered"); o != a.end() && o->is_boolean()) options.ordered = *o;
        if (auto m = int_arg(a, "maxRetransmits")) options.max_retransmits = static_cast<int>(*m);
        auto ch = peer.create_data_channel(*label, options);
        if (!ch) return refuse_error(ch.error());
        return reply(IpcReply::resolve(ordered_json{{"channel", *ch}}));
    }
    if (call == "send" || call == "buffered_amount" || call == "close_channel") {
        auto ch = int_arg(a, "channel");
        if (!ch) return refuse("missing required key channel");
        int channel = static_cast<int>(*ch);
        if (call == "buffered_amount") {
            auto n = peer.buffered_amount(channel);
            if (!n) return refuse_error(n.error());
            return reply(IpcReply::resolve(*n));
        }
        if (call == "close_channel") {
            auto r = peer.close_channel(channel);
            if (!r) return refuse_error(r.error());
            return reply(IpcReply::resolve(nullptr));
        }
        auto data = a.find("data");
        Result<void> r;
        if (data != a.end() && data->is_string()) {
            r = peer.send_text(channel, *data);
        } else if (data != a.end() && data->is_object() && data->contains(kBytesKey) && (*data)[kBytesKey].is_string()) {
            auto bytes = base64_decode((*data)[kBytesKey].get<std::string>());
            if (!bytes) return refuse("data is not standard base64");
            r = peer.send_binary(channel, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        } else {
            return refuse("data must be a text or bytes");
        }
        if (!r) return refuse_error(r.error());
        // The answer is what the channel still holds, for the page's bufferedAmount.
        auto held = peer.buffered_amount(channel);
        return reply(IpcReply::resolve(held ? *held : 0));
    }
    if (call == "add_audio" || call == "set_audio_enabled" || call == "set_playback_enabled") {
        auto flag = [&](const char* key, bool fallback) {
            auto f = a.find(key);
            return f != a.end() && f->is_boolean() ? f->get<bool>() : fallback;
        };
        Result<void> r;
        if (call == "add_audio") r = peer.add_audio(flag("send", true), flag("enabled", true));
        else {
            auto e = a.find("enabled");
            if (e == a.end() || !e->is_boolean()) return refuse("missing required key enabled");
            r = call == "set_audio_enabled" ? peer.set_capture_enabled(*e) : peer.set_playback_enabled(*e);
        }
        if (!r) return refuse_error(r.error());
        return reply(IpcReply::resolve(nullptr));
    }
    if (call == "close") {
        peers_.erase(it);
        return reply(IpcReply::resolve(nullptr));
    }
    refuse("unknown call");
}

}  // namespace vt::shell::webrtc

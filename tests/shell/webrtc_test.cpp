// The window's WebRTC layer on webrtcbin: two real peer connections in one
// process, signalled by hand over loopback host candidates, exchange text and
// binary messages on data channels both ways and see a channel closed by the
// other side; the page's calls do the same through the service, which
// owns and closes its connections; one audio track goes from a capture to the
// other side's playback and mutes; the page's ICE servers become webrtcbin's
// addresses; a bad description is refused as a value.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "shell/services.h"
#include "shell/webrtc/peer.h"
#include "shell/webrtc/service.h"

namespace vt::shell::webrtc {
namespace {

using namespace std::chrono_literals;

// The owner's thread of the tests: events queue here and run when pumped.
class Loop {
public:
    Dispatcher dispatcher() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mu_);
            queue_.push_back(std::move(fn));
            cv_.notify_one();
        };
    }
    // Runs queued events until `done` holds or the time runs out.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mu_);
                if (!cv_.wait_until(lock, end, [&] { return !queue_.empty(); })) return done();
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
        return true;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

// What one side heard.
struct Heard {
    std::vector<Candidate> candidates;
    std::vector<std::string> states;
    std::vector<std::pair<int, std::string>> remote_channels;
    std::vector<int> opened, closed;
    std::vector<std::string> texts;
    std::vector<std::vector<std::uint8_t>> binaries;

    PeerEvents events() {
        PeerEvents e;
        e.on_ice_candidate = [this](const Candidate& c) { candidates.push_back(c); };
        e.on_connection_state = [this](const std::string& s) { states.push_back(s); };
        e.on_data_channel = [this](int id, const std::string& label) { remote_channels.emplace_back(id, label); };
        e.on_channel_open = [this](int id) { opened.push_back(id); };
        e.on_channel_close = [this](int id) { closed.push_back(id); };
        e.on_text = [this](int, const std::string& t) { texts.push_back(t); };
        e.on_binary = [this](int, const std::vector<std::uint8_t>& b) { binaries.push_back(b); };
        return e;
    }
};

class WebRtcPeerTest : public ::testing::Test {
protected:
    Loop loop;
    Heard a_heard, b_heard;
    std::unique_ptr<PeerConnection> a, b;
    std::size_t a_sent = 0, b_sent = 0;  // candidates already handed over

    void SetUp() override {
        auto pa = PeerConnection::create({}, loop.dispatcher(), a_heard.events());
        auto pb = PeerConnection::create({}, loop.dispatcher(), b_heard.events());
        ASSERT_TRUE(pa.has_value()) << pa.error().message;
        ASSERT_TRUE(pb.has_value()) << pb.error().message;
        a = std::move(*pa);
        b = std::move(*pb);
    }
    // The connections' pipelines stop before the test's end, as the program's
    // do before it ends: none runs on while the process exits.
    void TearDown() override {
        a.reset();
        b.reset();
        finish_closing();
    }

    // Hands each side's new candidates to the other, as signalling would.
    void trickle() {
        for (; a_sent < a_heard.candidates.size(); ++a_sent) ASSERT_TRUE(b->add_ice_candidate(a_heard.candidates[a_sent]));
        for (; b_sent < b_heard.candidates.size(); ++b_sent) ASSERT_TRUE(a->add_ice_candidate(b_heard.candidates[b_sent]));
    }

    template <class T>
    T await(std::function<void(std::function<void(T)>)> start) {
        std::optional<T> out;
        start([&](T r) { out.emplace(std::move(r)); });
        EXPECT_TRUE(loop.run_until([&] { return out.has_value(); }));
        return std::move(*out);
    }

    // Offer from a, answer from b; then candidates until both channels open.
    int connect(int a_channel) {
        auto offer = await<Result<Description>>([&](auto fn) { a->create_offer(fn); });
        EXPECT_TRUE(offer.has_value()) << offer.error().message;
        EXPECT_EQ(offer->type, "offer");
        EXPECT_TRUE(await<Result<void>>([&](auto fn) { a->set_local_description(*offer, fn); }).has_value());
        EXPECT_TRUE(await<Result<void>>([&](auto fn) { b->set_remote_description(*offer, fn); }).has_value());
        auto answer = await<Result<Description>>([&](auto fn) { b->create_answer(fn); });
        EXPECT_TRUE(answer.has_value()) << answer.error().message;
        EXPECT_EQ(answer->type, "answer");
        EXPECT_TRUE(await<Result<void>>([&](auto fn) { b->set_local_description(*answer, fn); }).has_value());
        EXPECT_TRUE(await<Result<void>>([&](auto fn) { a->set_remote_description(*answer, fn); }).has_value());
        bool both_open = loop.run_until([&] {
            trickle();
            return !a_heard.opened.empty() && !b_heard.opened.empty() && !b_heard.remote_channels.empty();
        });
        EXPECT_TRUE(both_open);
        EXPECT_EQ(a_heard.opened.front(), a_channel);
        return b_heard.remote_channels.empty() ? -1 : b_heard.remote_channels.front().first;
    }

    // A new pair's channel from a, connected: a's number and b's (-1 when
    // it did not open).
    std::pair<int, int> fresh_channel(const std::string& label) {
        a_heard = Heard{};
        b_heard = Heard{};
        a_sent = b_sent = 0;
        auto ch = a->create_data_channel(label, ChannelOptions{});
        EXPECT_TRUE(ch.has_value()) << ch.error().message;
        if (!ch) return {-1, -1};
        return {*ch, connect(*ch)};
    }
};

TEST_F(WebRtcPeerTest, DataChannelCarriesTextAndBinaryBothWaysAndClosesOnTheOtherSide) {
    auto ch = a->create_data_channel("dc_peerjs", ChannelOptions{});
    ASSERT_TRUE(ch.has_value()) << ch.error().message;
    int remote = connect(*ch);
    ASSERT_GE(remote, 0);
    EXPECT_EQ(b_heard.remote_channels.front().second, "dc_peerjs");

    // Binary messages as PeerJS sends its chunks (16,300 bytes each).
    std::vector<std::uint8_t> big(16300);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_TRUE(a->send_text(*ch, "ciao \xC3\xA8"));
    auto sent = a->send_binary(*ch, big);
    ASSERT_TRUE(sent) << sent.error().message;
    ASSERT_TRUE(b->send_text(remote, "{\"answer\":42}"));
    ASSERT_TRUE(b->send_binary(remote, {0, 255, 1}));
    ASSERT_TRUE(loop.run_until([&] {
        return b_heard.texts.size() == 1 && b_heard.binaries.size() == 1 && a_heard.texts.size() == 1 &&
               a_heard.binaries.size() == 1;
    }));
    EXPECT_EQ(b_heard.texts[0], "ciao \xC3\xA8");
    EXPECT_EQ(b_heard.binaries[0], big);
    EXPECT_EQ(a_heard.texts[0], "{\"answer\":42}");
    EXPECT_EQ(a_heard.binaries[0], (std::vector<std::uint8_t>{0, 255, 1}));
    EXPECT_NE(std::find(a_heard.states.begin(), a_heard.states.end(), "connected"), a_heard.states.end());

    ASSERT_TRUE(b->close_channel(remote));
    ASSERT_TRUE(loop.run_until([&] { return !a_heard.closed.empty(); }));
    EXPECT_EQ(a_heard.closed.front(), *ch);
    EXPECT_FALSE(a->send_text(*ch, "late").has_value());
}

// Connections closed with their channels still open (as a call's page
// closes them): the channels' late signals, arriving while and after the
// connections go away, reach no one and free nothing twice.
TEST_F(WebRtcPeerTest, ConnectionsClosedWithOpenChannelsHearNothingMore) {
    for (int round = 0; round < 3; ++round) {
        if (round > 0) SetUp();
        auto [ch, remote] = fresh_channel("mc_call");
        ASSERT_GE(remote, 0);
        ASSERT_TRUE(a->send_text(ch, "bye"));
        ASSERT_TRUE(b->send_text(remote, "bye"));
        a->close();
        std::size_t a_heard_then = a_heard.closed.size() + a_heard.texts.size() + a_heard.states.size();
        loop.run_until([] { return false; }, 300ms);
        b->close();
        a.reset();
        b.reset();
        std::size_t b_heard_then = b_heard.closed.size() + b_heard.texts.size() + b_heard.states.size();
        loop.run_until([] { return false; }, 300ms);
        EXPECT_EQ(a_heard.closed.size() + a_heard.texts.size() + a_heard.states.size(), a_heard_then) << round;
        EXPECT_EQ(b_heard.closed.size() + b_heard.texts.size() + b_heard.states.size(), b_heard_then) << round;
    }
}

// A connection closed right after its channel (as the page closes it, once
// the channel's close has come back) and one closed with its channel still
// open: the far side hears its channel closed within moments, which takes
// the last packets of the closed side leaving after its close.
TEST_F(WebRtcPeerTest, FarSideHearsTheChannelClosedWhenTheConnectionClosesRightAfter) {
    for (bool wait_for_channel : {true, false}) {
        SCOPED_TRACE(wait_for_channel ? "channel closed first" : "connection closed at once");
        auto [ch, remote] = fresh_channel("dc_peerjs");
        ASSERT_GE(remote, 0);
        if (wait_for_channel) {
            ASSERT_TRUE(a->close_channel(ch));
            ASSERT_TRUE(loop.run_until([&] { return !a_heard.closed.empty(); }, 5s));
        }
        a->close();
        a.reset();
        // libnice's checks would take far longer to notice the side gone.
        ASSERT_TRUE(loop.run_until([&] { return !b_heard.closed.empty(); }, 5s));
        EXPECT_EQ(b_heard.closed.front(), remote);
        b->close();
        SetUp();
    }
}

TEST_F(WebRtcPeerTest, ClosedConnectionRefusesCallsAndDeliversNothingMore) {
    auto ch = a->create_data_channel("dc", ChannelOptions{});
    ASSERT_TRUE(ch.has_value());
    // An answer still awaited when the connection closes is refused, once.
    std::vector<Result<Description>> pending;
    a->create_offer([&](Result<Description> d) { pending.push_back(d); });
    a->close();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].error().code, "closed");
    a->close();
    EXPECT_TRUE(a->closed());
    EXPECT_EQ(a->send_text(*ch, "x").error().code, "no_channel");
    EXPECT_EQ(a->create_data_channel("x", {}).error().code, "closed");
    auto offer = await<Result<Description>>([&](auto fn) { a->create_offer(fn); });
    EXPECT_EQ(offer.error().code, "closed");
    std::size_t heard = a_heard.states.size() + a_heard.candidates.size();
    loop.run_until([] { return false; }, 200ms);
    EXPECT_EQ(a_heard.states.size() + a_heard.candidates.size(), heard);
    EXPECT_EQ(pending.size(), 1u);
}

// One audio track: a's capture (a tone) reaches b's playback, measured by a
// `level` there; muting a's capture silences it, unmuting brings it back.
TEST_F(WebRtcPeerTest, AudioGoesFromCaptureToTheOtherPlaybackAndMutes) {
    std::vector<double> levels;
    PeerConfig ca, cb;
    ca.audio = {"audiotestsrc is-live=true wave=sine freq=440 volume=0.5", "fakesink"};
    cb.audio = {"audiotestsrc is-live=true", "level interval=50000000 post-messages=true ! fakesink sync=true"};
    PeerEvents eb = b_heard.events();
    eb.on_playback_level = [&](double db) { levels.push_back(db); };
    auto pa = PeerConnection::create(ca, loop.dispatcher(), a_heard.events());
    auto pb = PeerConnection::create(cb, loop.dispatcher(), eb);
    ASSERT_TRUE(pa.has_value() && pb.has_value());
    a = std::move(*pa);
    b = std::move(*pb);
    ASSERT_TRUE(a->add_audio(true, true));
    ASSERT_TRUE(b->add_audio(false, true));
    auto again = a->add_audio(true, true);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "the connection already carries audio");
    auto none = b->set_capture_enabled(false);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message, "the connection sends no audio");

    auto ch = a->create_data_channel("dc_audio", ChannelOptions{});
    ASSERT_TRUE(ch.has_value());
    ASSERT_GE(connect(*ch), 0);
    auto last = [&] { return levels.empty() ? -1000.0 : levels.back(); };
    ASSERT_TRUE(loop.run_until([&] { trickle(); return last() > -30; })) << last();
    ASSERT_TRUE(a->set_capture_enabled(false));
    ASSERT_TRUE(loop.run_until([&] { return last() < -70; })) << last();
    ASSERT_TRUE(a->set_capture_enabled(true));
    ASSERT_TRUE(loop.run_until([&] { return last() > -30; })) << last();
    // Muting the playback takes the sound before the level.
    ASSERT_TRUE(b->set_playback_enabled(false));
    ASSERT_TRUE(loop.run_until([&] { return last() < -70; })) << last();
}

// An offer made at once after the audio is added, before the capture's
// first caps reach webrtcbin (as a page calling right after addTrack does),
// names Opus with its two channels: a browser refuses a bare "OPUS/48000".
TEST_F(WebRtcPeerTest, AudioOffersNameOpusWithTwoChannels) {
    for (bool send : {true, false}) {
        PeerConfig config;
        config.audio = {"audiotestsrc is-live=true", "fakesink"};
        auto pc = PeerConnection::create(config, loop.dispatcher(), a_heard.events());
        ASSERT_TRUE(pc.has_value()) << pc.error().message;
        ASSERT_TRUE((*pc)->add_audio(send, true));
        ASSERT_TRUE((*pc)->create_data_channel("dc", {}));
        auto offer = await<Result<Description>>([&](auto fn) { (*pc)->create_offer(fn); });
        ASSERT_TRUE(offer.has_value()) << offer.error().message;
        EXPECT_NE(offer->sdp.find("a=rtpmap:111 OPUS/48000/2\r\n"), std::string::npos) << send << "\n" << offer->sdp;
    }
}

// Replaces the first `from` in `text` with `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The window places a call (audio and a data channel on one connection);
// the far side answers as Chromium does when it refuses the audio line: the
// line's port 0 and its mid out of the BUNDLE group, which then opens with
// the data channel's line. Handed to webrtcbin that answer aborts the
// program; it is refused as a value, and the connection takes the real
// answer afterwards.
TEST_F(WebRtcPeerTest, AnAnswerThatMovesTheBundleOffItsOfferedLineIsRefused) {
    PeerConfig ca, cb;
    ca.audio = {"audiotestsrc is-live=true", "fakesink"};
    cb.audio = ca.audio;
    auto pa = PeerConnection::create(ca, loop.dispatcher(), a_heard.events());
    auto pb = PeerConnection::create(cb, loop.dispatcher(), b_heard.events());
    ASSERT_TRUE(pa.has_value() && pb.has_value());
    a = std::move(*pa);
    b = std::move(*pb);
    ASSERT_TRUE(a->add_audio(true, true));
    auto ch = a->create_data_channel("dc_call", {});
    ASSERT_TRUE(ch.has_value());
    auto offer = await<Result<Description>>([&](auto fn) { a->create_offer(fn); });
    ASSERT_TRUE(offer.has_value()) << offer.error().message;
    ASSERT_TRUE(await<Result<void>>([&](auto fn) { a->set_local_description(*offer, fn); }).has_value());
    ASSERT_TRUE(await<Result<void>>([&](auto fn) { b->set_remote_description(*offer, fn); }).has_value());
    auto answer = await<Result<Description>>([&](auto fn) { b->create_answer(fn); });
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    ASSERT_TRUE(await<Result<void>>([&](auto fn) { b->set_local_description(*answer, fn); }).has_value());

    // The answer's lines as webrtcbin wrote them: audio first, then data.
    auto group = answer->sdp.find("a=group:BUNDLE ");
    ASSERT_NE(group, std::string::npos) << answer->sdp;
    auto audio = answer->sdp.find("m=audio ");
    auto data = answer->sdp.find("m=application ");
    ASSERT_TRUE(audio != std::string::npos && data != std::string::npos && audio < data) << answer->sdp;
    auto mid_at = answer->sdp.find("a=mid:", audio);
    std::string audio_mid = answer->sdp.substr(mid_at + 6, answer->sdp.find("\r\n", mid_at) - mid_at - 6);
    std::string refusing = replaced(answer->sdp, "BUNDLE " + audio_mid + " ", "BUNDLE ");
    refusing = replaced(refusing, "m=audio 9 UDP/TLS/RTP/SAVPF 111", "m=audio 0 UDP/TLS/RTP/SAVPF 0");
    ASSERT_NE(refusing.find("m=audio 0 "), std::string::npos) << answer->sdp;
    ASSERT_EQ(refusing.find("BUNDLE " + audio_mid), std::string::npos) << refusing;

    auto r = await<Result<void>>([&](auto fn) { a->set_remote_description({"answer", refusing}, fn); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, "bad_description");
    EXPECT_NE(r.error().message.find("bundles its media on line 1, not on line 0"), std::string::npos)
        << r.error().message;

    ASSERT_TRUE(await<Result<void>>([&](auto fn) { a->set_remote_description(*answer, fn); }).has_value());
    EXPECT_TRUE(loop.run_until([&] {
        trickle();
        return !a_heard.opened.empty() && !b_heard.opened.empty();
    }));
}

TEST_F(WebRtcPeerTest, BadDescriptionsAreRefused) {
    struct Case {
        Description desc;
        std::string code;
    } cases[] = {
        {{"bogus", "v=0\r\n"}, "bad_description"},
        {{"offer", "not an sdp"}, "bad_description"},
        {{"answer", ""}, "bad_description"},
    };
    for (const auto& c : cases) {
        auto r = await<Result<void>>([&](auto fn) { b->set_remote_description(c.desc, fn); });
        ASSERT_FALSE(r.has_value()) << c.desc.type;
        EXPECT_EQ(r.error().code, c.code) << c.desc.type;
    }
    // An answer with no offer before it is webrtcbin's own refusal.
    auto offer = await<Result<Description>>([&](auto fn) {
        a->create_data_channel("dc", {});
        a->create_offer(fn);
    });
    ASSERT_TRUE(offer.has_value());
    auto r = await<Result<void>>([&](auto fn) { b->set_remote_description({"answer", offer->sdp}, fn); });
    EXPECT_FALSE(r.has_value());
}

// The page's calls, answered through the service as the bridge would.
class WebRtcServiceTest : public ::testing::Test {
protected:
    Loop loop;
    std::vector<json> events;
    WebRtcService service{loop.dispatcher(), [this](const json& e) { events.push_back(e); }};

    // One call; its answer, awaited on the loop.
    IpcReply call(const std::string& what, json args) {
        std::optional<IpcReply> out;
        service.handle(IpcRequest{"plugin:webrtc|" + what, std::move(args)}, [&](IpcReply r) { out.emplace(std::move(r)); });
        EXPECT_TRUE(loop.run_until([&] { return out.has_value(); })) << what;
        return out.value_or(IpcReply::reject("no answer"));
    }
    json ok(const std::string& what, json args) {
        auto r = call(what, std::move(args));
        EXPECT_TRUE(r.ok) << what << ": " << r.value.dump();
        return json::parse(r.value.dump());
    }
    std::vector<json> of(std::int64_t pc, const std::string& type) const {
        std::vector<json> out;
        for (const auto& e : events)
            if (e["pc"] == pc && e["type"] == type) out.push_back(e);
        return out;
    }
};

TEST_F(WebRtcServiceTest, PageCallsConnectTwoPeersAndCarryTextAndBytes) {
    json servers = {{"iceServers", json::array()}};
    std::int64_t a = ok("create", {{"config", servers}})["pc"];
    std::int64_t b = ok("create", {{"config", nullptr}})["pc"];
    int ch = ok("create_data_channel", {{"pc", a}, {"label", "dc_1"}, {"ordered", true}})["channel"];
    json offer = ok("create_offer", {{"pc", a}});
    ok("set_local_description", {{"pc", a}, {"description", offer}});
    ok("set_remote_description", {{"pc", b}, {"description", offer}});
    json answer = ok("create_answer", {{"pc", b}});
    ok("set_local_description", {{"pc", b}, {"description", answer}});
    ok("set_remote_description", {{"pc", a}, {"description", answer}});
    std::size_t relayed = 0;
    ASSERT_TRUE(loop.run_until([&] {
        for (; relayed < events.size(); ++relayed) {
            json e = events[relayed];
            if (e["type"] != "icecandidate") continue;
            std::int64_t to = e["pc"] == a ? b : a;
            ok("add_ice_candidate", {{"pc", to}, {"candidate", e["candidate"]}});
        }
        return !of(a, "open").empty() && !of(b, "open").empty();
    }));
    auto remote = of(b, "datachannel");
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0]["label"], "dc_1");
    int rch = remote[0]["channel"];

    ok("send", {{"pc", a}, {"channel", ch}, {"data", "hello"}});
    ok("send", {{"pc", b}, {"channel", rch}, {"data", {{kBytesKey, base64_encode(std::string("\x00\x01\xff", 3))}}}});
    ASSERT_TRUE(loop.run_until([&] { return !of(b, "message").empty() && !of(a, "message").empty(); }));
    EXPECT_EQ(of(b, "message")[0]["data"], "hello");
    EXPECT_EQ(of(a, "message")[0]["data"][kBytesKey], base64_encode(std::string("\x00\x01\xff", 3)));
    EXPECT_TRUE(ok("buffered_amount", {{"pc", a}, {"channel", ch}}).is_number_unsigned());

    ok("close", {{"pc", b}});
    ok("close", {{"pc", b}});  // closing twice is harmless
    EXPECT_EQ(service.open_connections(), 1u);
    service.close_all();
    EXPECT_EQ(service.open_connections(), 0u);
}

TEST_F(WebRtcServiceTest, BadCallsAreRefusedWithTheirReason) {
    std::int64_t a = ok("create", json::object())["pc"];
    struct Case {
        std::string call;
        json args;
        std::string says;
    } cases[] = {
        {"create", {{"config", {{"iceServers", {{{"urls", "http://x.example.org"}}}}}}}, "neither stun: nor turn:"},
        {"create", {{"config", 3}}, "config must be an object"},
        {"create_offer", json::object(), "missing required key pc"},
        {"create_offer", {{"pc", 999}}, "no connection 999"},
        {"set_remote_description", {{"pc", a}, {"description", {{"type", "offer"}}}}, "needs a type and an sdp"},
        {"send", {{"pc", a}, {"channel", 77}, {"data", "x"}}, "no open data channel 77"},
        {"send", {{"pc", a}, {"channel", 1}, {"data", 5}}, "data must be a text or bytes"},
        {"add_ice_candidate", {{"pc", a}, {"candidate", 5}}, "candidate must be an object or null"},
        {"set_audio_enabled", {{"pc", a}}, "missing required key enabled"},
        {"set_audio_enabled", {{"pc", a}, {"enabled", false}}, "the connection sends no audio"},
        {"set_playback_enabled", {{"pc", a}, {"enabled", "no"}}, "missing required key enabled"},
        {"reboot", {{"pc", a}}, "unknown call"},
    };
    for (const auto& c : cases) {
        auto r = call(c.call, c.args);
        ASSERT_FALSE(r.ok) << c.call;
        std::string text = r.value.get<std::string>();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_TRUE(text.starts_with("plugin:webrtc|" + c.call + ": ")) << text;
    }
    EXPECT_TRUE(WebRtcService::handles("plugin:webrtc|send"));
    EXPECT_FALSE(WebRtcService::handles("plugin:event|listen"));
}

TEST_F(WebRtcServiceTest, ShellServicesHandPermittedCallsToTheService) {
    ServicePlatform platform;
    platform.webrtc = [this](const IpcRequest& req, ReplyFn reply) { service.handle(req, std::move(reply)); };
    ShellServices shell{AppInfo{"ventora Studio", "1.0.1", "it.example", 1, 0, 1}, {"plugin:webrtc|create"}, platform};
    std::vector<IpcReply> replies;
    shell.handle(IpcRequest{"plugin:webrtc|create", json::object()}, [&](IpcReply r) { replies.push_back(r); });
    shell.handle(IpcRequest{"plugin:webrtc|close", {{"pc", 1}}}, [&](IpcReply r) { replies.push_back(r); });
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(replies[0].ok);
    EXPECT_EQ(service.open_connections(), 1u);
    EXPECT_FALSE(replies[1].ok);
    EXPECT_EQ(replies[1].value, "Command plugin:webrtc|close not allowed by ACL");
}

TEST(WebRtcIceUris, PageServersBecomeWebrtcbinAddresses) {
    struct Case {
        PeerConfig config;
        std::string stun;
        std::vector<std::string> turn;
    } cases[] = {
        {{}, "", {}},
        {{{{{"stun:stun.example.org:19302", "stun:second.example.org"}, "", ""}}}, "stun://stun.example.org:19302", {}},
        {{{{{"turn:turn.example.org:3478?transport=udp"}, "us er", "p@ss"}}},
         "",
         {"turn://us%20er:p%40ss@turn.example.org:3478?transport=udp"}},
        {{{{{"turns:t.example.org:443"}, "", ""}}}, "", {"turns://t.example.org:443"}},
    };
    for (const auto& c : cases) {
        auto r = ice_uris(c.config);
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_EQ(r->stun, c.stun);
        EXPECT_EQ(r->turn, c.turn);
    }
    for (std::string bad : {"http://x.example.org", "stun:", "nothing"}) {
        auto r = ice_uris(PeerConfig{{IceServer{{bad}, "", ""}}});
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().code, "bad_ice_server") << bad;
    }
}

}  // namespace
}  // namespace vt::shell::webrtc

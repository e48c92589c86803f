// The neutral IPC engine as a backend drives it: message texts in, reply
// texts out; the sender checked before anything of the message is read,
// the message's shapes, the routing and the reply's wire form; bytes values;
// the navigation, media and print rules a backend applies.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/ipc.h"
#include "shell/services.h"

namespace vt::shell {
namespace {

using nlohmann::json;

// Drives one engine with two allowed plugin commands and a program handler that knows only "echo".
// The tests compare the list of replies to a message, while `seen` shows whether the request got
// as far as the handler.
class IpcEngineTest : public ::testing::Test {
protected:
    ShellServices services{AppInfo{"ventora Studio", "1.0.1", "it.example", 1, 0, 1},
                           {"plugin:app|version", "plugin:event|listen"}, ServicePlatform{}};
    std::vector<IpcRequest> seen;  // what reached the program's handler
    // Returning false hands the command back to the engine, which answers "not found". Echo
    // replies twice on purpose: the tests expect one text per message, so an engine that let the
    // second reply through would fail them.
    IpcEngine engine{"vt://app", false, services, [this](IpcRequest& req, ReplyFn& reply) {
                         if (req.command != "echo") return false;
                         seen.push_back(req);
                         reply(IpcReply{true, nullptr, req.args.dump()});
                         reply(IpcReply::reject("second answer"));  // never sent
                         return true;
                     }};

    // The replies sent for one message, as texts.
    std::vector<std::string> send(std::string_view text, std::string sender = "vt://app/index.html", bool main = true) {
        std::vector<std::string> out;
        // Appends instead of overwriting, so an extra reply shows as a second element. The list is
        // returned as soon as receive is done, so the reply has to come within that call.
        engine.receive(text, IpcSender{std::move(sender), main}, [&out](std::string t) { out.push_back(std::move(t)); });
        return out;
    }
};

TEST_F(IpcEngineTest, SenderIsCheckedBeforeTheMessageIsRead) {
    using V = std::vector<std::string>;
    // The text is not JSON, yet the answer is the sender's refusal and not "invalid IPC message",
    // which shows the order of the two checks. Our own address is not enough either: the next
    // message is refused because it does not come from the main frame.
    EXPECT_EQ(send("not json at all", "https://example.com/"), V{R"({"ok":false,"value":"IPC refused from https://example.com/"})"});
    EXPECT_EQ(send(R"({"cmd":"echo","args":{}})", "vt://app/index.html", false),
              V{R"({"ok":false,"value":"IPC refused from vt://app/index.html"})"});
    EXPECT_EQ(send(R"({"cmd":"echo","args":{}})", ""), V{R"({"ok":false,"value":"IPC refused from "})"});
    EXPECT_TRUE(seen.empty());
}

TEST_F(IpcEngineTest, MessagesRouteToServicesOrTheProgram) {
    using V = std::vector<std::string>;
    const std::string invalid = R"({"ok":false,"value":"invalid IPC message"})";
    for (const char* bad : {"", "[]", "{\"cmd\":5}", "{\"args\":{}}", "\"echo\"", "{\"cmd\":\"echo\""})
        EXPECT_EQ(send(bad), V{invalid}) << bad;
    EXPECT_EQ(send(R"({"cmd":"plugin:app|version"})"), V{R"({"ok":true,"value":"1.0.1"})"});
    // Version and name differ only in the list given to the services: a plugin command outside it
    // is refused, while an unknown plain command is offered to the handler first and then "not
    // found".
    EXPECT_EQ(send(R"({"cmd":"plugin:app|name"})"), V{R"({"ok":false,"value":"Command plugin:app|name not allowed by ACL"})"});
    EXPECT_EQ(send(R"({"cmd":"nope","args":{}})"), V{R"({"ok":false,"value":"Command nope not found"})"});
    // The program's handler gets the arguments as sent; the first reply is the one sent.
    EXPECT_EQ(send(R"({"cmd":"echo","args":{"b":[1,2],"a":"x"}})"), V{R"({"ok":true,"value":{"a":"x","b":[1,2]}})"});
    // Missing arguments become an empty object, but an explicit null stays null, so a handler can
    // meet both.
    EXPECT_EQ(send(R"({"cmd":"echo"})"), V{R"({"ok":true,"value":{}})"});
    EXPECT_EQ(send(R"({"cmd":"echo","args":null})"), V{R"({"ok":true,"value":null})"});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].bytes_payload);
}

TEST_F(IpcEngineTest, BytesPayloadAndRepeatedMembersReachTheHandler) {
    // With "bytes" true the handler sees an empty object in place of the arguments; the number 1
    // is ignored and the arguments stay.
    send(R"({"cmd":"echo","bytes":true,"args":{"a":1}})");
    send(R"({"cmd":"echo","bytes":1,"args":{"a":1}})");
    // Of repeated members the last value wins, and a repeat inside the arguments is noted with the
    // path of its object and its name: "op" under /ops/0, "s" under the empty path of the
    // arguments themselves. The second "cmd" and the "y" inside "x" lie outside the arguments and
    // are not noted.
    send(R"({"cmd":"echo","args":{"ops":[{"op":"put","op":"put"}],"s":1,"s":2},"cmd":"echo","x":{"y":1,"y":2}})");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].bytes_payload);
    EXPECT_EQ(seen[0].args, json::object());
    EXPECT_FALSE(seen[1].bytes_payload);
    EXPECT_EQ(seen[1].args, json({{"a", 1}}));
    EXPECT_EQ(seen[2].args["s"], 2);
    EXPECT_EQ(seen[2].repeated, (std::vector<RepeatedMember>{{"/ops/0", "op"}, {"", "s"}}));
}

TEST(IpcReplyText, WrittenOnceInTheBridgesShape) {
    // The third field is finished JSON text and goes into the reply unchanged: z stays before a,
    // where a parsed json value would have sorted the keys.
    EXPECT_EQ(reply_text(IpcReply{true, nullptr, R"({"z":1,"a":2})"}), R"({"ok":true,"value":{"z":1,"a":2}})");
    EXPECT_EQ(reply_text(IpcReply{false, nullptr, R"("no")"}), R"({"ok":false,"value":"no"})");
    ordered_json v = {{"code", "x/y"}, {"message", "m"}};
    EXPECT_EQ(reply_text(IpcReply::reject(v)), R"({"ok":false,"value":{"code":"x/y","message":"m"}})");
    EXPECT_EQ(reply_text(IpcReply::resolve(nullptr)), R"({"ok":true,"value":null})");
    // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, the bytes EF BF BD, instead
    // of making the reply fail.
    EXPECT_EQ(reply_text(IpcReply::resolve("bad \xff text")), "{\"ok\":true,\"value\":\"bad \xEF\xBF\xBD text\"}");
}

TEST_F(IpcEngineTest, BytesPayloadCarriesItsBytes) {
    using V = std::vector<std::string>;
    // AAH/ stands for the six-bit values 0, 0, 7 and 63, which regroup into the bytes 00 01 FF. An
    // empty string still counts as a bytes payload, one of zero bytes.
    send(R"({"cmd":"echo","bytes":"AAH/"})");
    send(R"({"cmd":"echo","bytes":""})");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].bytes_payload);
    // The length is given because the first byte is a NUL, which would otherwise end the string at
    // once.
    EXPECT_EQ(seen[0].bytes, std::string("\x00\x01\xff", 3));
    EXPECT_TRUE(seen[1].bytes_payload);
    EXPECT_EQ(seen[1].bytes, "");
    for (const char* bad : {R"({"cmd":"echo","bytes":"AAH"})", R"({"cmd":"echo","bytes":"AA=H"})", R"({"cmd":"echo","bytes":"A*=="})"})
        EXPECT_EQ(send(bad), V{R"({"ok":false,"value":"invalid IPC message"})"}) << bad;
    EXPECT_EQ(seen.size(), 2u);
}

TEST(IpcBytes, Base64RoundTripsEveryByteAndRefusesMalformedText) {
    std::string every;
    for (int i = 0; i < 256; ++i) every.push_back(static_cast<char>(i));
    // Takes the lengths 0 to 8, then 69, 130, 191 and 252. The short and the long ones both leave
    // each remainder by 3, so endings with no, one and two padding signs are tried.
    for (std::size_t n = 0; n <= every.size(); n += (n < 8 ? 1 : 61)) {
        auto back = base64_decode(base64_encode(every.substr(0, n)));
        ASSERT_TRUE(back) << n;
        EXPECT_EQ(*back, every.substr(0, n)) << n;
    }
    EXPECT_EQ(base64_decode("TWFu"), "Man");
    EXPECT_EQ(base64_decode("TWE="), "Ma");
    EXPECT_EQ(base64_decode("TQ=="), "M");
    for (const char* bad : {"T", "TWF", "TQ=", "=QQQ", "T===", "TQ==TWFu", "TW-u", "TWF u"})
        EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(IpcBytes, ValuesAtAnyDepthBecomeBytesValuesOnTheWire) {
    EXPECT_EQ(bytes_value(std::string("\x00\xff", 2)), json({{"__vtBytes", "AP8="}}));
    EXPECT_EQ(bytes_of(json({{"__vtBytes", "AP8="}})), std::string("\x00\xff", 2));
    // An object stands for bytes only when "__vtBytes" is its sole member and holds a string;
    // otherwise bytes_of gives nothing.
    EXPECT_FALSE(bytes_of(json({{"__vtBytes", "AP8="}, {"x", 1}})));
    EXPECT_FALSE(bytes_of(json({{"__vtBytes", 5}})));
    EXPECT_FALSE(bytes_of(json::array()));
    json v = {{"a", json::binary({1, 2, 3})}, {"list", {json::binary({}), 4}}, {"s", "t"}};
    // Rewrites the value in place, going into objects and arrays: 01 02 03 becomes AQID, empty
    // bytes become an empty string, and text and numbers stay as they are.
    bytes_to_wire(v);
    EXPECT_EQ(v, json::parse(R"({"a":{"__vtBytes":"AQID"},"list":[{"__vtBytes":""},4],"s":"t"})"));
    // a reply written from an ordered value carries them the same way
    EXPECT_EQ(reply_text(IpcReply::resolve(ordered_json{{"z", ordered_json::binary({255})}})),
              R"({"ok":true,"value":{"z":{"__vtBytes":"/w=="}}})");
}

TEST(NavigationRules, WhatLoadsWhatGoesToTheOpenerAndWhatIsRefused) {
    using R = NavigationRoute;
    const std::string ours = "vt://app/index.html#/crm";
    struct Case {
        std::string target;
        std::string page;
        bool link_click;
        bool new_window;
        R route;
    };
    // The route depends on the target, the page that asks and whether a click caused it. The same
    // https address goes to the opener after a click on our page, but is refused when a script
    // moves there or another page asks. A blob is judged by the origin inside its address. Our own
    // page loads in place but is refused in a new window.
    const Case cases[] = {
        {"vt://app/index.html", "", false, false, R::Load},
        {"vt://app/manuale/ventora-studio-manual.pdf", ours, true, false, R::Load},
        {"about:srcdoc", ours, false, false, R::Load},
        {"about:blank", ours, false, false, R::Load},
        {"blob:vt://app/6bf00f62-3340-418b-90db-28df06336723", ours, true, false, R::Load},
        {"blob:https://example.com/6bf00f62", ours, true, false, R::Refuse},
        {"data:image/png;base64,AAAA", ours, true, false, R::Load},
        {"data:text/html,<h1>x</h1>", "https://example.com/", true, false, R::Refuse},
        {"mailto:desk@ventora.example", ours, true, false, R::Opener},
        {"tel:+390212345678", ours, true, false, R::Opener},
        {"https://ventora.example/", ours, true, false, R::Opener},
        {"https://ventora.example/", ours, false, false, R::Refuse},  // a script's location change
        {"https://ventora.example/", "https://example.com/", true, false, R::Refuse},
        {"file:///etc/passwd", ours, true, false, R::Refuse},
        {"javascript:alert(1)", ours, true, false, R::Refuse},
        {"https://ventora.example/", ours, true, true, R::Opener},
        {"https://ventora.example/", ours, false, true, R::Refuse},  // a pop-up nobody asked for
        {"vt://app/index.html", ours, true, true, R::Refuse},
        {"file:///etc/hosts", ours, true, true, R::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(route_navigation(NavigationAsk{c.target, c.page, c.link_click, c.new_window}, "vt://app", false), c.route)
            << c.target << " from " << c.page;
    // a development build's pages come from the development server, and so do their blobs
    EXPECT_EQ(route_navigation(NavigationAsk{"blob:http://localhost:5173/1", "http://localhost:5173/", true, false}, "vt://app", true),
              R::Load);
    EXPECT_EQ(route_navigation(NavigationAsk{"blob:http://localhost:5173/1", "http://localhost:5173/", true, false}, "vt://app", false),
              R::Refuse);
    EXPECT_TRUE(main_response_allowed("vt://app/index.html", "vt://app", false));
    // Stricter than the routing above, which lets about:blank and our own blobs load: here neither
    // is accepted.
    for (const char* shown : {"data:text/html,x", "blob:vt://app/1", "about:blank", "https://example.com/"})
        EXPECT_FALSE(main_response_allowed(shown, "vt://app", false)) << shown;
}

TEST(MediaRule, OnlyOurOwnOrigin) {
    EXPECT_TRUE(media_allowed("vt://app/index.html#/video", "vt://app"));
    for (const char* other : {"https://example.com/", "about:blank", "vt://app.evil/", ""})
        EXPECT_FALSE(media_allowed(other, "vt://app")) << other;
}

TEST(PrintReports, ReadAsTheScriptWritesThem) {
    auto r = parse_print_report(R"({"frame":"about:srcdoc","main":false,"title":"Anna","text":"PIN: 1"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame, "about:srcdoc");
    EXPECT_FALSE(r->main_frame);
    EXPECT_EQ(r->title, "Anna");
    EXPECT_EQ(r->text, "PIN: 1");
    // A missing member or one of the wrong type does not spoil the report: the frame falls back to
    // "" and the main flag to false, even for "yes". Text that is not JSON gives no report.
    auto odd = parse_print_report(R"({"frame":5,"main":"yes"})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->frame, "");
    EXPECT_FALSE(odd->main_frame);
    EXPECT_FALSE(parse_print_report("not json"));
    EXPECT_NE(print_script("vt://app").find(R"(var own = "vt://app";)"), std::string::npos);
}

}  // namespace
}  // namespace vt::shell

namespace vt::shell {
namespace {

// `levels` arrays, one inside the other.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Tries depths on both sides of the limit for a parsed command, one taken as text, an unknown one
// and one of the services. Depth is judged before routing, so even "nope" gets the nesting refusal
// once its arguments go too deep.
TEST(IpcNesting, ArgumentsNestAtMostTheLimitAndDeeperOnesAreRefusedBeforeAnyCommand) {
    ShellServices services{AppInfo{"ventora Studio", "1.0.1", "it.example", 1, 0, 1}, {"plugin:app|version"},
                           ServicePlatform{}};
    std::vector<std::string> seen;  // the arguments as the handler got them
    IpcEngine engine{"vt://app", false, services,
                     [&seen](IpcRequest& req, ReplyFn& reply) {
                         if (req.command != "echo" && req.command != "text") return false;
                         // The "text " prefix marks arguments that came as a raw slice, so the
                         // list compared at the end shows which form the handler got.
                         seen.push_back(req.args_as_text ? "text " + std::string(req.args_text) : req.args.dump());
                         reply(IpcReply{true, nullptr, "1"});
                         return true;
                     },
                     [](std::string_view cmd) { return cmd == "text"; }};
    auto send = [&engine](const std::string& text) {
        std::string out;
        engine.receive(text, IpcSender{"vt://app/index.html", true}, [&out](std::string t) { out = std::move(t); });
        return out;
    };
    const std::string ok = R"({"ok":true,"value":1})";
    auto refused = [](std::string_view key, std::string_view cmd) {
        return "{\"ok\":false,\"value\":\"invalid args `" + std::string(key) + "` for command `" + std::string(cmd) +
               "`: more than 512 levels of nesting\"}";
    };
    // "args" is the first level: 512 levels of it pass, 513 do not.
    for (const char* cmd : {"echo", "text", "nope", "plugin:app|version"}) {
        const std::string c = std::string("\"") + cmd + "\"";
        for (std::size_t levels : {511u, 512u, 513u, 100'000u}) {
            const bool deep = levels > 512;
            const std::string as_array = "{\"cmd\":" + c + ",\"args\":" + nested(levels) + "}";
            // The object around "doc" is a level itself, so it holds one array fewer: at 513 that
            // is the object and 512 arrays. The refusal names "doc", the member that goes too
            // deep, not "args". The command comes after the arguments here and must still be
            // found.
            const std::string in_member = "{\"args\":{\"doc\":" + nested(levels - 1) + "},\"cmd\":" + c + "}";
            const std::string want_passed = std::string_view(cmd) == "nope" ? "{\"ok\":false,\"value\":\"Command nope not found\"}"
                                            : std::string_view(cmd) == "plugin:app|version" ? R"({"ok":true,"value":"1.0.1"})"
                                                                                             : ok;
            EXPECT_EQ(send(as_array), deep ? refused("args", cmd) : want_passed) << cmd << " " << levels;
            EXPECT_EQ(send(in_member), deep ? refused("doc", cmd) : want_passed) << cmd << " " << levels;
        }
    }
    // Too deep outside "args", or without a command's name: no message.
    const std::string invalid = R"({"ok":false,"value":"invalid IPC message"})";
    EXPECT_EQ(send("{\"cmd\":\"echo\",\"x\":" + nested(100'000) + "}"), invalid);
    EXPECT_EQ(send("{\"args\":" + nested(100'000) + "}"), invalid);
    EXPECT_EQ(send(nested(100'000)), invalid);
    // A command that takes text gets the slice of "args" as written, once the
    // message is JSON; every other command a parsed value.
    seen.clear();
    // The slice starts at its own brace, without the space before it, and ends at the matching
    // one; the brace inside the string does not count. Inner spacing is kept, whereas echo's
    // arguments lose it when parsed and dumped.
    EXPECT_EQ(send(R"({"cmd":"text","args": {"a" : [1, "}"]} })"), ok);
    EXPECT_EQ(send(R"({"cmd":"text"})"), ok);
    EXPECT_EQ(send(R"({"cmd":"echo","args": {"a" : [1, "}"]} })"), ok);
    // The arguments are complete here and in the next message, but a missing brace and a trailing
    // x spoil the whole, so the handler is not called.
    EXPECT_EQ(send(R"({"cmd":"text","args":{"a":1})"), invalid);
    EXPECT_EQ(send(R"({"cmd":"text","args":{"a":1}} x)"), invalid);
    EXPECT_EQ(seen, (std::vector<std::string>{R"(text {"a" : [1, "}"]})", "text {}", R"({"a":[1,"}"]})"}));
}


// A message cut into parts as the page's bridge cuts it.
std::vector<IpcPart> parts_of(std::int64_t id, std::string_view text, std::size_t size) {
    std::vector<IpcPart> out;
    // Cuts by bytes, not characters, and the last piece may be shorter. The pieces are views into
    // `text`, so the caller's string must outlive the list.
    for (std::size_t at = 0; at < text.size(); at += size) out.push_back({id, 0, 0, text.substr(at, size)});
    // The count is known only once the cutting is done: 78 bytes cut by 7 give 12 parts, and each
    // then says 12.
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].index = static_cast<std::int64_t>(i);
        out[i].count = static_cast<std::int64_t>(out.size());
    }
    return out;
}

// Feeds one engine part by part. The engine keeps unfinished messages between calls, so the order
// of calls within a test matters. The handler answers 1 whatever the arguments, which tells a
// handled message from a kept part, answered null.
class IpcParts : public ::testing::Test {
protected:
    ShellServices services{AppInfo{"ventora Studio", "1.0.1", "it.example", 1, 0, 1}, {"plugin:app|version"},
                           ServicePlatform{}};
    std::vector<std::string> seen;  // the arguments as the handler got them
    IpcEngine engine{"vt://app", false, services,
                     [this](IpcRequest& req, ReplyFn& reply) {
                         if (req.command != "echo" && req.command != "text") return false;
                         seen.push_back(req.args_as_text ? "text " + std::string(req.args_text) : req.args.dump());
                         reply(IpcReply{true, nullptr, "1"});
                         return true;
                     },
                     [](std::string_view cmd) { return cmd == "text"; }};

    std::string part(const IpcPart& p, std::string sender = "vt://app/index.html", bool main = true) {
        // Stays "no answer" when a part gets no reply, so that silence fails the comparison too.
        std::string out = "no answer";
        engine.receive_part(p, IpcSender{std::move(sender), main}, [&out](std::string t) { out = std::move(t); });
        return out;
    }
    // The answers to each part, in order.
    std::vector<std::string> parts(const std::vector<IpcPart>& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(part(p));
        return out;
    }
};

constexpr const char* kKept = R"({"ok":true,"value":null})";
constexpr const char* kOne = R"({"ok":true,"value":1})";

TEST_F(IpcParts, AMessageInPartsIsHandledAsTheWholeText) {
    using V = std::vector<std::string>;
    // The message around this is 78 bytes long and its three-byte euro signs start at byte 63, so
    // parts of 7 and parts of 10 both cut at byte 70, inside the third sign. A part alone may
    // therefore be broken UTF-8, and the text can be judged only once joined. The brace inside a
    // string must not end the arguments early.
    const std::string args = R"({"doc" : [1, "\u00e9}", {"a":"b"}], "x": "€€€€"})";
    const std::string text_msg = R"({"cmd":"text","args":)" + args + "}";
    const std::string echo_msg = R"({"cmd":"echo","args":)" + args + "}";
    // Each part but the last is kept; the last gets the command's answer.
    auto kept_then_one = [](std::size_t n) {
        V out(n - 1, kKept);
        out.push_back(kOne);
        return out;
    };
    EXPECT_EQ(parts(parts_of(1, text_msg, 7)), kept_then_one(parts_of(1, text_msg, 7).size()));
    EXPECT_EQ(parts(parts_of(2, echo_msg, 10)), kept_then_one(parts_of(2, echo_msg, 10).size()));
    // Services and unknown commands answer as for one message.
    EXPECT_EQ(parts(parts_of(3, R"({"cmd":"plugin:app|version"})", 5)).back(), R"({"ok":true,"value":"1.0.1"})");
    EXPECT_EQ(parts(parts_of(4, R"({"cmd":"nope","args":{}})", 5)).back(), R"({"ok":false,"value":"Command nope not found"})");
    // Two messages may go at once, parts interleaved; a number is used again once its message is whole.
    const auto a = parts_of(5, echo_msg, 20), b = parts_of(6, text_msg, 20);
    // Both messages are 78 bytes, so parts of 20 give four each and one index serves both lists. A
    // single buffer shared by the two would mix their texts.
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(part(a[i]), i + 1 < a.size() ? kKept : kOne);
        EXPECT_EQ(part(b[i]), i + 1 < b.size() ? kKept : kOne);
    }
    EXPECT_EQ(parts(parts_of(1, text_msg, 50)).back(), kOne);
    // The order is that of completion: 1, 2, 5 before 6, then 1 again. Text arguments arrive byte
    // for byte, echo's parsed and dumped.
    EXPECT_EQ(seen, (V{"text " + args, json::parse(args).dump(), json::parse(args).dump(), "text " + args, "text " + args}));
    // The nesting limit holds for the whole text.
    const std::string deep = "{\"cmd\":\"text\",\"args\":" + nested(513) + "}";
    EXPECT_EQ(parts(parts_of(7, deep, 100)).back(),
              R"({"ok":false,"value":"invalid args `args` for command `text`: more than 512 levels of nesting"})");
    EXPECT_EQ(parts(parts_of(8, R"({"cmd":"text","args":{"a":1})", 5)).back(), R"({"ok":false,"value":"invalid IPC message"})");
}

TEST_F(IpcParts, EveryPartComesFromTheMainFrameOfOurOwnPage) {
    const auto msg = parts_of(1, R"({"cmd":"echo","args":{"a":1}})", 10);
    // A refused first part does not begin the message, so the same part sent properly next is kept
    // and not answered "already begun".
    EXPECT_EQ(part(msg[0], "vt://app/index.html", false), R"({"ok":false,"value":"IPC refused from vt://app/index.html"})");
    EXPECT_EQ(part(msg[0]), kKept);
    // A wrong sender differs from a part out of order, which would drop the message: another page
    // cannot end a message that ours has begun.
    EXPECT_EQ(part(msg[1], "https://example.com/"), R"({"ok":false,"value":"IPC refused from https://example.com/"})");
    EXPECT_EQ(part(msg[1], "vt://app/index.html", false), R"({"ok":false,"value":"IPC refused from vt://app/index.html"})");
    // The refused parts were not read: the message goes on.
    EXPECT_EQ(part(msg[1]), kKept);
    EXPECT_EQ(part(msg[2]), kOne);
    EXPECT_EQ(seen, std::vector<std::string>{R"({"a":1})"});
}

TEST_F(IpcParts, PartsThatDoNotFollowAreRefusedAndTheirMessageDropped) {
    const std::string msg = R"({"cmd":"echo","args":{"a":"bcdefghijklmnopqrst"}})";
    const auto ok = parts_of(9, msg, 10);  // 5 parts
    ASSERT_EQ(ok.size(), 5u);
    auto with = [](IpcPart p, std::int64_t id, std::int64_t index, std::int64_t count) {
        p.message = id;
        p.index = index;
        p.count = count;
        return p;
    };
    // The refusal of a part names `message part` where a command would stand, and the key is the
    // field at fault.
    auto refusal = [](std::string_view key, std::string_view why) {
        return "{\"ok\":false,\"value\":\"invalid args `" + std::string(key) + "` for command `message part`: " +
               std::string(why) + "\"}";
    };
    // One byte over the largest part. It must live as long as `cases`, whose parts point into it.
    const std::string big(kPartBytes + 1, 'x');
    struct Case {
        const char* name;
        std::vector<IpcPart> sent;  // the last is refused
        std::string answer;
    };
    // Each case sends the good parts it needs, then one that breaks a rule. The counts 1 and 1025
    // lie just outside the range, as do the lengths 0 and kPartBytes + 1. In "another count"
    // message 9 is begun in 5 parts and its part 1 then claims 6. The last case holds four
    // messages open, so beginning 9 makes a fifth.
    const std::vector<Case> cases = {
        {"a stray part", {ok[1]}, refusal("index", "part 1 of message 9, which was never begun")},
        {"a part skipped", {ok[0], ok[2]}, refusal("index", "part 2 of message 9 came where part 1 was awaited")},
        {"a part again", {ok[0], ok[1], ok[1]}, refusal("index", "part 1 of message 9 came where part 2 was awaited")},
        {"a message begun twice", {ok[0], ok[0]}, refusal("index", "message 9 was already begun")},
        {"another count", {ok[0], with(ok[1], 9, 1, 6)}, refusal("count", "message 9 was begun in 5 parts")},
        {"one part", {with(ok[0], 9, 0, 1)}, refusal("count", "a message comes in 2 to 1024 parts")},
        {"too many parts", {with(ok[0], 9, 0, 1025)}, refusal("count", "a message comes in 2 to 1024 parts")},
        {"no number", {with(ok[0], -1, 0, 5)}, refusal("message", "no message number")},
        {"no index", {ok[0], with(ok[1], 9, -1, 5)}, refusal("index", "part -1 of message 9 came where part 1 was awaited")},
        {"an empty part", {ok[0], IpcPart{9, 1, 5, ""}}, refusal("text", "a part holds 1 to 3145728 bytes")},
        {"a part too long", {ok[0], IpcPart{9, 1, 5, big}}, refusal("text", "a part holds 1 to 3145728 bytes")},
        {"a fifth message at once",
         {with(ok[0], 1, 0, 5), with(ok[0], 2, 0, 5), with(ok[0], 3, 0, 5), with(ok[0], 4, 0, 5), ok[0]},
         refusal("message", "more than 4 messages in parts at once")},
    };
    for (const auto& c : cases) {
        engine.drop_parts();
        std::vector<std::string> answers = parts(c.sent);
        EXPECT_EQ(answers.back(), c.answer) << c.name;
        for (std::size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_EQ(answers[i], kKept) << c.name << " " << i;
        // What came of message 9 is gone: its next part is a stray.
        EXPECT_EQ(part(ok[1]), refusal("index", "part 1 of message 9, which was never begun")) << c.name;
        // The last case leaves messages 1 to 4 open, which fill the limit; without this call the
        // full message 9 would be refused too. Sending it whole then shows that its number can be
        // used again after a refusal.
        engine.drop_parts();
        EXPECT_EQ(parts(ok).back(), kOne) << c.name;
    }
    // A page that went away leaves nothing behind.
    EXPECT_EQ(part(ok[0]), kKept);
    engine.drop_parts();
    EXPECT_EQ(part(ok[1]), refusal("index", "part 1 of message 9, which was never begun"));
    // Each case adds one handled message, the full one that closes its round; the refused parts
    // and the message dropped just above add none.
    EXPECT_EQ(seen.size(), cases.size());
}

TEST_F(IpcParts, MessagesInPartsHoldAtMostTheirBoundInAll) {
    // Three messages of 3 MiB parts, the third beyond the bound of all.
    const std::string piece(kPartBytes, 'x');
    // Halving in whole numbers and adding one gives more than half the bound whatever the
    // rounding, so two messages of this length cannot both be held.
    const auto count = static_cast<std::int64_t>(kPartsBytes / kPartBytes / 2) + 1;  // over half the bound each
    const std::string refused =
        "{\"ok\":false,\"value\":\"invalid args `text` for command `message part`: messages in parts hold at most " +
        std::to_string(kPartsBytes) + " bytes\"}";
    EXPECT_EQ(part(IpcPart{1, 0, count, piece}), kKept);
    std::string last;
    // Stops at the first refusal, because that drops message 2 and its next part would get the
    // answer for a message never begun.
    for (std::int64_t i = 0; i < count && last != refused; ++i)
        last = part(IpcPart{2, i, count, piece});
    EXPECT_EQ(last, refused);
    // What was refused is dropped: the other message still goes on.
    EXPECT_EQ(part(IpcPart{1, 1, count, piece}), kKept);
}

}  // namespace
}  // namespace vt::shell

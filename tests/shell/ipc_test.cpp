// The neutral IPC engine as a backend drives it: message texts in, reply
// texts out; the sender checked before anything of the message is read,
// the message's shapes, the routing and the reply's wire form; bytes values;
// the navigation, media and print rules a backend applies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/ipc.h"
#include "shell/services.h"

namespace vt::shell {
namespace {

using nlohmann::json;

class IpcEngineTest : public ::testing::Test {
protected:
    ShellServices services{AppInfo{"ventora Studio", "1.0.1", "it.example", 1, 0, 1},
                           {"plugin:app|version", "plugin:event|listen"}, ServicePlatform{}};
    std::vector<IpcRequest> seen;  // what reached the program's handler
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
        engine.receive(text, IpcSender{std::move(sender), main}, [&out](std::string t) { out.push_back(std::move(t)); });
        return out;
    }
};

TEST_F(IpcEngineTest, SenderIsCheckedBeforeTheMessageIsRead) {
    using V = std::vector<std::string>;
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
    EXPECT_EQ(send(R"({"cmd":"plugin:app|name"})"), V{R"({"ok":false,"value":"Command plugin:app|name not allowed by ACL"})"});
    EXPECT_EQ(send(R"({"cmd":"nope","args":{}})"), V{R"({"ok":false,"value":"Command nope not found"})"});
    // The program's handler gets the arguments as sent; the first reply is the one sent.
    EXPECT_EQ(send(R"({"cmd":"echo","args":{"b":[1,2],"a":"x"}})"), V{R"({"ok":true,"value":{"a":"x","b":[1,2]}})"});
    EXPECT_EQ(send(R"({"cmd":"echo"})"), V{R"({"ok":true,"value":{}})"});
    EXPECT_EQ(send(R"({"cmd":"echo","args":null})"), V{R"({"ok":true,"value":null})"});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].bytes_payload);
}

TEST_F(IpcEngineTest, BytesPayloadAndRepeatedMembersReachTheHandler) {
    send(R"({"cmd":"echo","bytes":true,"args":{"a":1}})");
    send(R"({"cmd":"echo","bytes":1,"args":{"a":1}})");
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
    EXPECT_EQ(reply_text(IpcReply{true, nullptr, R"({"z":1,"a":2})"}), R"({"ok":true,"value":{"z":1,"a":2}})");
    EXPECT_EQ(reply_text(IpcReply{false, nullptr, R"("no")"}), R"({"ok":false,"value":"no"})");
    ordered_json v = {{"code", "x/y"}, {"message", "m"}};
    EXPECT_EQ(reply_text(IpcReply::reject(v)), R"({"ok":false,"value":{"code":"x/y","message":"m"}})");
    EXPECT_EQ(reply_text(IpcReply::resolve(nullptr)), R"({"ok":true,"value":null})");
    EXPECT_EQ(reply_text(IpcReply::resolve("bad \xff text")), "{\"ok\":true,\"value\":\"bad \xEF\xBF\xBD text\"}");
}

TEST_F(IpcEngineTest, BytesPayloadCarriesItsBytes) {
    using V = std::vector<std::string>;
    send(R"({"cmd":"echo","bytes":"AAH/"})");
    send(R"({"cmd":"echo","bytes":""})");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].bytes_payload);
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
    EXPECT_FALSE(bytes_of(json({{"__vtBytes", "AP8="}, {"x", 1}})));
    EXPECT_FALSE(bytes_of(json({{"__vtBytes", 5}})));
    EXPECT_FALSE(bytes_of(json::array()));
    json v = {{"a", json::binary({1, 2, 3})}, {"list", {json::binary({}), 4}}, {"s", "t"}};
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

TEST(IpcNesting, ArgumentsNestAtMostTheLimitAndDeeperOnesAreRefusedBeforeAnyCommand) {
    ShellServices services{AppInfo{"ventora Studio", "1.0.1", "it.example", 1, 0, 1}, {"plugin:app|version"},
                           ServicePlatform{}};
    std::vector<std::string> seen;  // the arguments as the handler got them
    IpcEngine engine{"vt://app", false, services,
                     [&seen](IpcRequest& req, ReplyFn& reply) {
                         if (req.command != "echo" && req.command != "text") return false;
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
    EXPECT_EQ(send(R"({"cmd":"text","args": {"a" : [1, "}"]} })"), ok);
    EXPECT_EQ(send(R"({"cmd":"text"})"), ok);
    EXPECT_EQ(send(R"({"cmd":"echo","args": {"a" : [1, "}"]} })"), ok);
    EXPECT_EQ(send(R"({"cmd":"text","args":{"a":1})"), invalid);
    EXPECT_EQ(send(R"({"cmd":"text","args":{"a":1}} x)"), invalid);
    EXPECT_EQ(seen, (std::vector<std::string>{R"(text {"a" : [1, "}"]})", "text {}", R"({"a":[1,"}"]})"}));
}

}  // namespace
}  // namespace vt::shell

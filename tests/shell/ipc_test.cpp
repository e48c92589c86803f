// The neutral IPC engine as a backend drives it: message texts in, reply
// texts out; the sender checked before anything of the message is read,
// the message's shapes, the routing and the reply's wire form.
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

}  // namespace
}  // namespace vt::shell

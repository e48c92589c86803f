/*
 * Pins what the program is configured with and what its shell lets through: identity, window,
 * permissions, the page's content security policy, and the rules for message senders, navigation
 * and opened links. Several tests build the configuration afresh with generated_context and hand
 * parts of it to the function under test. The policy is followed from its directives through
 * form_policy to the header that serve_request puts on the start page. The closing tests cover
 * building the configuration on its own thread and the exit after a fatal error.
 */
#include <gtest/gtest.h>

#include <map>

#include "assets/assets.h"
#include "config/config.h"
#include "config/serve.h"
#include "main/app.h"
#include "shell/ipc.h"
#include "shell/services.h"

using namespace vt;

TEST(Configuration, IdentityWindowAndPermissions) {
    auto c = config::generated_context(assets::embedded_assets());
    EXPECT_EQ(c.identity.product_name, "ventora Studio");
    EXPECT_EQ(c.identity.version, "1.0.1");
    EXPECT_EQ(c.identity.identifier.size(), 32u);
    EXPECT_EQ(c.identity.short_id, "vt-studio");
    EXPECT_EQ(c.window.title, "ventora Studio");
    EXPECT_EQ(c.window.width, 1440);
    EXPECT_EQ(c.window.height, 900);
    EXPECT_EQ(c.window.min_width, 1024);
    EXPECT_EQ(c.window.min_height, 640);
    EXPECT_TRUE(c.window.file_drop);
    EXPECT_FALSE(c.window.zoom_keys);
    // These are the nine directives that precede script-src in the start page's header. script-src
    // is not among them; form_policy adds it when there are script hashes.
    EXPECT_EQ(c.csp.size(), 9u);
    EXPECT_EQ(c.updater.pubkey.size(), 152u);
    EXPECT_TRUE(c.updater.endpoints.empty());

    std::map<std::string, int> per_service;
    // Skips the seven characters of "plugin:" and takes what stands before the bar. In
    // "plugin:app|version" the bar is at 10, so three characters, "app", are counted.
    for (const auto& p : c.permissions) per_service[p.substr(7, p.find('|') - 7)]++;
    // The whole map is compared, so one more permission in a known service, or a first one in a
    // new service, fails until it is entered here.
    const std::map<std::string, int> want = {{"app", 8},   {"dialog", 1},    {"event", 4}, {"fs", 1},
                                             {"image", 5}, {"menu", 22},     {"opener", 1}, {"path", 8},
                                             {"resources", 1}, {"tray", 12}, {"webrtc", 14}, {"webview", 4}, {"window", 28}};
    EXPECT_EQ(per_service, want);
    // The order is plain byte order of the strings; an entry put in out of place fails even if the
    // counts are right.
    EXPECT_TRUE(std::is_sorted(c.permissions.begin(), c.permissions.end()));
    for (const char* granted : {"plugin:dialog|open", "plugin:fs|read_file", "plugin:opener|open_url",
                                "plugin:path|resolve_directory", "plugin:event|listen", "plugin:event|unlisten",
                                "plugin:app|version", "plugin:app|supports_multiple_windows"})
        EXPECT_TRUE(shell::command_permitted(c.permissions, granted)) << granted;
    // A grant covers one command, not its service: dialog has only "open", so "save" and "message"
    // stay refused. The updater has no grant at all.
    for (const char* refused : {"plugin:dialog|save", "plugin:fs|write_file", "plugin:window|close",
                                "plugin:window|set_size", "plugin:opener|open_path", "plugin:updater|check",
                                "plugin:dialog|message", "plugin:fs|read_dir", "plugin:app|app_show", "plugin:app|app_hide",
                                "plugin:app|default_window_icon", "plugin:app|set_app_theme"})
        EXPECT_FALSE(shell::command_permitted(c.permissions, refused)) << refused;
}

TEST(PagePolicy, FormedFromTheDirectivesAndScriptHashes) {
    std::vector<config::Directive> d = {{"default-src", {"'self'"}}, {"style-src", {"'self'", "'unsafe-inline'"}}};
    // Without script hashes no script-src is made up, and the directives keep the order they were
    // given in.
    EXPECT_EQ(config::form_policy(d, {}), "default-src 'self'; style-src 'self' 'unsafe-inline'");
    EXPECT_EQ(config::form_policy(d, {"'sha256-a'", "'sha256-b'"}),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-a' 'sha256-b'");
    std::vector<config::Directive> with_script = {{"script-src", {"https://x"}}};
    // An existing script-src is extended, not replaced: its own sources first, then 'self', the
    // nonces and the hashes. A nonce is passed bare and gets its quotes and prefix here, while
    // hashes arrive already quoted.
    EXPECT_EQ(config::form_policy(with_script, {"'sha256-a'"}, {"n1"}),
              "script-src https://x 'self' 'nonce-n1' 'sha256-a'");
    // The empty third argument means no nonces. The style hashes go to the end of style-src and do
    // not bring a script-src with them.
    EXPECT_EQ(config::form_policy(d, {}, {}, {"'sha256-s'"}),
              "default-src 'self'; style-src 'self' 'unsafe-inline' 'sha256-s'");
}

TEST(PagePolicy, StartPageHeaderIsStableAndOnlyOnHtml) {
    auto c = config::generated_context(assets::embedded_assets());
    auto a = config::serve_request(c, "/");
    auto b = config::serve_request(c, "/index.html");
    ASSERT_TRUE(a.policy.has_value());
    // Equal headers for both paths also mean that nothing in the policy varies from one request to
    // the next, such as a fresh nonce.
    EXPECT_EQ(a.policy, b.policy);
    EXPECT_EQ(a.content_type, "text/html; charset=utf-8");
    // Stops at the start of the first hash, because the rest depends on the content of the page's
    // scripts.
    const std::string expected_head =
        "connect-src 'self' https://api.open-meteo.com https://0.peerjs.com wss://0.peerjs.com http: https:; "
        "default-src 'self'; font-src 'self'; frame-src 'none'; "
        "img-src 'self' data: blob: https://*.tile.openstreetmap.org; media-src 'self' blob:; object-src 'none'; "
        "style-src 'self' 'unsafe-inline'; worker-src 'self'; script-src 'self' 'sha256-";
    EXPECT_TRUE(a.policy->starts_with(expected_head)) << *a.policy;
    EXPECT_NE(a.body.find("<div id=\"app\"></div>"), std::string::npos);
    EXPECT_NE(a.body.find("<title>ventora Studio</title>"), std::string::npos);
    // The theme script must come before the module script. If it were missing, find would give
    // npos, the largest value, and the comparison would fail.
    EXPECT_LT(a.body.find("/theme-init.js"), a.body.find("type=\"module\""));

    auto theme = config::serve_request(c, "/theme-init.js");
    EXPECT_FALSE(theme.policy.has_value());
    EXPECT_EQ(theme.content_type, "text/javascript; charset=utf-8");
    auto icon = config::serve_request(c, "/favicon.svg");
    EXPECT_EQ(icon.content_type, "image/svg+xml");
    EXPECT_FALSE(icon.policy.has_value());
}

TEST(PagePolicy, TestBuildsAddOnlyLoopbackOriginsToConnectAndImageSources) {
    auto c = config::generated_context(assets::embedded_assets());
    auto added = config::with_loopback_sources(c.csp, {"http://127.0.0.1:8123", "ws://localhost:9000", "https://[::1]:443"});
    ASSERT_TRUE(added) << added.error();
    // Maps make the comparison independent of directive order. A directive lost on the way would
    // show up below as an empty source list.
    std::map<std::string, std::vector<std::string>> before(c.csp.begin(), c.csp.end()), after(added->begin(), added->end());
    for (const auto& [name, sources] : before) {
        if (name != "connect-src" && name != "img-src") {
            EXPECT_EQ(after[name], sources) << name;
            continue;
        }
        // The loopback origins go after the existing sources, in the order they were passed.
        std::vector<std::string> want = sources;
        for (const char* o : {"http://127.0.0.1:8123", "ws://localhost:9000", "https://[::1]:443"}) want.push_back(o);
        EXPECT_EQ(after[name], want) << name;
    }
    for (const char* bad : {"http://example.com", "https://127.0.0.1.example.com", "http://127.0.0.1:80/path", "file:///tmp",
                            "http://localhost:", "http://localhost:123456", "ws://127.0.0.2:1", "*", "http:"}) {
        // The good origin comes first to show that one bad entry refuses the whole list and that
        // the error names the bad one.
        auto r = config::with_loopback_sources(c.csp, {"http://127.0.0.1:1", bad});
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), std::string("not a loopback origin: ") + bad);
    }
}

TEST(IpcRules, SendersAndNavigations) {
    struct Case {
        std::string uri;
        bool main_frame;
        bool dev;
        bool ipc;
        bool nav;
    };
    // Messages need the main frame, navigation does not, hence the row where only nav is true.
    // Scheme and host match in any case. The addresses app.evil and port 51730 begin like allowed
    // ones and would pass a bare prefix comparison. The port 5173 origin counts only with dev set.
    const Case cases[] = {
        {"vt://app/index.html", true, false, true, true},
        {"vt://app/#/crm", true, false, true, true},
        {"VT://APP/index.html", true, false, true, true},
        {"vt://app/index.html", false, false, false, true},
        {"vt://app.evil/index.html", true, false, false, false},
        {"vt://other/index.html", true, false, false, false},
        {"https://example.com/", true, false, false, false},
        {"http://localhost:5173/", true, false, false, false},
        {"http://localhost:5173/", true, true, true, true},
        {"http://localhost:51730/", true, true, false, false},
        {"about:blank", true, false, false, false},
        {"", true, false, false, false},
        {"file:///etc/passwd", true, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::ipc_sender_allowed(c.uri, c.main_frame, "vt://app", c.dev), c.ipc) << c.uri;
        EXPECT_EQ(shell::navigation_allowed(c.uri, "vt://app", c.dev), c.nav) << c.uri;
    }
    for (auto [url, ok] : std::vector<std::pair<std::string, bool>>{{"https://x.it", true}, {"http://x", true},
                                                                    {"mailto:a@b.it", true}, {"tel:+39", true},
                                                                    {"file:///etc", false}, {"javascript:alert(1)", false},
                                                                    {"HTTPS://x", false}, {"ftp://x", false}})
        EXPECT_EQ(shell::opener_url_allowed(url), ok) << url;
}

TEST(StartUp, ConfigurationThreadHasItsStackAndReportsFailures) {
    auto ok = app::build_config_on_thread([] {
        // uses a good part of the 8 MiB stack, which the default would not guarantee
        volatile char big[6 * 1024 * 1024];
        // Writing both ends makes the thread really reach across the 6 MiB, and volatile keeps the
        // writes from being optimized away. With too small a stack the process would crash instead
        // of failing an expectation.
        big[0] = 1;
        big[sizeof big - 1] = big[0];
        return config::generated_context(assets::embedded_assets());
    });
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->identity.version, "1.0.1");

    // Capture has to begin before the thread runs, since the report is written to stderr while the
    // call is in progress.
    testing::internal::CaptureStderr();
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto bad = app::build_config_on_thread([]() -> config::AppConfig { throw std::runtime_error("broken table"); });
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(bad.has_value());
    // Tells an exception inside the builder apart from a thread that could not be started.
    EXPECT_FALSE(bad.error().thread_not_created);
    EXPECT_NE(err.find("thread 'vt-config' panicked at"), std::string::npos) << err;
    EXPECT_NE(err.find("broken table"), std::string::npos);
}

// The exit happens in a child process, so the test run survives it. GoogleTest runs suites whose
// names end in DeathTest before the others, which keeps the fork away from threads they start.
TEST(StartUpDeathTest, FatalErrorReportsAndExitsWith101) {
    EXPECT_EXIT(app::fatal("errore nell'avvio di ventora Studio: cannot open display"), testing::ExitedWithCode(101),
                "panicked at .*\nerrore nell'avvio di ventora Studio: cannot open display");
}

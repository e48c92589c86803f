// The chain as a browser sees it: Chromium, with the root imported by
// certutil into the NSS database under the test's own HOME, loads the
// tablet page from 127.0.0.1 and from each injected address; without the
// root it refuses the same page. Any traffic to another address goes to a
// dead loopback proxy.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "checkin_server_support.h"

namespace vt::test::ingressi {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its standard output, and its exit status.
std::pair<int, std::string> run(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {-1, {}};
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

bool have(const char* program) { return run(std::string("command -v ") + program + " >/dev/null 2>&1").first == 0; }

// The page's DOM as headless Chromium loads it with HOME set to `home`.
std::string dom_of(const fs::path& home, const std::string& url) {
    const fs::path profile = home / "profile";
    const std::string cmd =
        "HOME='" + home.string() + "' timeout 60 chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync --disable-extensions "
        "--disable-default-apps --disable-domain-reliability --disable-client-side-phishing-detection --no-pings "
        "--disable-features=OptimizationHints,MediaRouter,Translate,AutofillServerCommunication "
        "--proxy-server=http://127.0.0.1:9 --user-data-dir='" + profile.string() +
        "' --virtual-time-budget=3000 --dump-dom '" + url + "' 2>/dev/null";
    return run(cmd).second;
}

TEST(IngressiChromium, TrustsTheChainForLoopbackAndTheInjectedAddresses) {
    if (!have("chromium") || !have("certutil")) GTEST_SKIP() << "chromium or certutil missing (libnss3-tools)";
    TestServer s({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    ASSERT_TRUE(s.start());
    const std::uint16_t port = s.address().port;
    const fs::path root_file = s.dir / "root.pem";
    std::ofstream(root_file) << s.root_pem();

    const fs::path trusted = s.dir / "trusted", plain = s.dir / "plain";
    fs::create_directories(trusted / ".pki" / "nssdb");
    fs::create_directories(plain);
    const std::string db = "sql:" + (trusted / ".pki" / "nssdb").string();
    ASSERT_EQ(run("certutil -N -d '" + db + "' --empty-password 2>&1").first, 0);
    ASSERT_EQ(run("certutil -A -d '" + db + "' -n 'ventora Studio' -t 'C,,' -i '" + root_file.string() + "' 2>&1").first,
              0);
    ASSERT_NE(run("certutil -L -d '" + db + "'").second.find("ventora Studio"), std::string::npos);

    // The pairing screen as the page's script shows it: the document and
    // kiosk.js both came over the trusted chain.
    const std::string marker = "<section id=\"schermo-abbina\" class=\"schermo\"";
    for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        const std::string url = "https://" + std::string(ip) + ":" + std::to_string(port) + "/abbina?t=x";
        EXPECT_NE(dom_of(trusted, url).find(marker), std::string::npos) << url;
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_EQ(dom_of(plain, url).find(marker), std::string::npos) << "loaded without the root";
}

}  // namespace
}  // namespace vt::test::ingressi

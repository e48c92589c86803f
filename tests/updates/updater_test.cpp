#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "commands/commands.h"
#include "updates/fake_site.h"
#include "updates/pending.h"
#include "updates/replace.h"
#include "updates/updater.h"

namespace agg = vt::aggiornamenti;
namespace fs = std::filesystem;
using vt::test::FakeSite;
using vt::test::Route;
using vt::test::Signer;
using vt::test::Spoil;
using ojson = nlohmann::ordered_json;

namespace {

const vt::test::Pki& pki() {
    static const vt::test::Pki p = vt::test::make_pki();
    return p;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string package_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vt-upd-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        exe = dir / "bin" / "ventora-studio";
        std::ofstream(exe, std::ios::binary) << "old program";
        fs::permissions(exe, fs::perms(0755));

        app.states = std::make_shared<vt::States>();
        app.states->manage(std::make_unique<agg::InAttesa>());
        app.emit = [this](const std::string& name, const nlohmann::json& payload) {
            std::lock_guard lk(mu);
            events.emplace_back(name, payload);
        };

        settings.running_version = "1.0.1";
        settings.pubkey = signer.pubkey_config();
        settings.builtin_base = "https://updates.invalid/download/aggiornamenti";
        settings.base_variable = site.base() + "/agg/";
        settings.ca_pem = pki().ca_pem;
        settings.executable = exe;
        settings.stop_before_restart = [this] { calls.push_back("stop"); };
        settings.start_program = [this](const fs::path& p) -> vt::Result<void> {
            calls.push_back("start " + p.string());
            return {};
        };
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    agg::InAttesa& pending() { return app.states->get<agg::InAttesa>(); }

    // Publishes a manifest for `version` whose package is `data`, signed as asked.
    void publish(const std::string& version, const std::string& data, bool prehashed = true, Spoil spoil = Spoil::None,
                 Route package = {}) {
        package.body = data;
        site.set("/pkg/ventora-studio", package);
        ojson m = {{"version", version},
                   {"notes", "Correzioni"},
                   {"pub_date", "2026-04-02T08:00:00+02:00"},
                   {"platforms",
                    {{"linux-x86_64", {{"url", site.url("/pkg/ventora-studio")}, {"signature", signer.sign(data, prehashed, spoil)}}},
                     {"windows-x86_64", {{"url", site.url("/pkg/setup.exe")}, {"signature", "x"}}}}}};
        site.set("/agg/1/latest.json", Route{200, m.dump()});
    }

    std::vector<fs::path> folder_entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir / "bin")) out.push_back(e.path().filename());
        return out;
    }

    Signer signer;
    FakeSite site{pki()};
    fs::path dir, exe;
    vt::AppHandle app;
    agg::Settings settings;
    std::mutex mu;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(Updater, CheckAnswersByTheManifest) {
    const std::string newer = R"({"version":"1.1.0","notes":"N","pub_date":"2026-04-02T08:00:00+02:00",
        "platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p","signature":"cw=="}}})";
    const struct {
        const char* name;
        Route route;
        const char* code;   // nullptr: success
        bool update;        // when successful: an UpdateInfo
    } cases[] = {
        {"newer", {200, newer}, nullptr, true},
        {"same version", {200, R"({"version":"1.0.1","url":"https://127.0.0.1/p","signature":"cw=="})"}, nullptr, false},
        {"older", {200, R"({"version":"0.9.0","url":"https://127.0.0.1/p","signature":"cw=="})"}, nullptr, false},
        {"no content", {204, ""}, nullptr, false},
        {"not found", {404, "nope"}, agg::kErrNetwork, false},
        {"server error", {500, "{}"}, agg::kErrNetwork, false},
        {"malformed JSON", {200, "{\"version\": \"1.1.0\""}, agg::kErrNetwork, false},
        {"no entry for the platform",
         {200, R"({"version":"1.1.0","platforms":{"windows-x86_64":{"url":"https://127.0.0.1/w","signature":"s"}}})"},
         agg::kErrNetwork, false},
        {"package over http", {200, R"({"version":"1.1.0","url":"http://127.0.0.1/p","signature":"s"})"}, agg::kErrNetwork, false},
        {"manifest too large", {200, std::string(settings.max_manifest_bytes + 1, ' ')}, agg::kErrNetwork, false},
    };
    for (const auto& c : cases) {
        const agg::PendingUpdate earlier{"9.9.9", "1.0.1", std::nullopt, std::nullopt, "https://127.0.0.1/old", "s"};
        pending().replace(earlier);
        site.set("/agg/1/latest.json", c.route);
        auto r = agg::check(app, settings);
        if (c.code) {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error().code, c.code) << c.name;
            EXPECT_FALSE(r.error().message.empty()) << c.name;
            EXPECT_EQ(pending().peek(), earlier) << c.name << ": a failed check keeps the earlier update";
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
        if (c.update) {
            EXPECT_EQ(r->dump(), R"({"versione":"1.1.0","attuale":"1.0.1","note":"N","data":"2026-04-02"})");
            ASSERT_TRUE(pending().peek().has_value());
            EXPECT_EQ(pending().peek()->url, "https://127.0.0.1/p");
            EXPECT_EQ(pending().peek()->signature, "cw==");
        } else {
            EXPECT_TRUE(r->is_null()) << c.name;
            EXPECT_FALSE(pending().peek().has_value()) << c.name << ": a successful check replaces the pending update";
        }
    }
    for (const auto& path : site.requests()) EXPECT_EQ(path, "/agg/1/latest.json");
}

TEST_F(Updater, CheckRefusesBadAddressesAndKeys) {
    const struct {
        const char* name;
        std::optional<std::string> base;
        std::string pubkey;
        const char* code;
    } cases[] = {
        {"http base", "http://127.0.0.1:1/agg", "", agg::kErrAddress},
        {"base without scheme", "127.0.0.1/agg", "", agg::kErrAddress},
        {"base with blanks", " https://127.0.0.1/agg", "", agg::kErrAddress},
        {"the build's placeholder key", std::nullopt, VT_UPDATE_PUBKEY, agg::kErrConfig},
        {"empty key", std::nullopt, "-", agg::kErrConfig},
    };
    for (const auto& c : cases) {
        agg::Settings s = settings;
        if (c.base) s.base_variable = c.base;
        if (!c.pubkey.empty()) s.pubkey = c.pubkey == "-" ? "" : c.pubkey;
        auto r = agg::check(app, s);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name << ": " << r.error().message;
    }
    EXPECT_TRUE(site.requests().empty()) << "nothing is requested before address and key are sound";
}

TEST_F(Updater, CheckTrustsOnlyTheConfiguredAuthority) {
    publish("1.1.0", "x");
    agg::Settings s = settings;
    s.ca_pem = vt::test::make_pki().ca_pem;  // another authority
    auto r = agg::check(app, s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, agg::kErrNetwork);
    s.ca_pem.clear();  // the system's store does not know the test authority either
    r = agg::check(app, s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, agg::kErrNetwork);
    EXPECT_TRUE(agg::check(app, settings).has_value());
}

TEST_F(Updater, ManifestRequestIsBoundedInTimeButThePackageIsNot) {
    settings.manifest_timeout = std::chrono::milliseconds(1000);
    const std::string data = package_bytes(50'000);
    Route slow_package;
    slow_package.delay = std::chrono::milliseconds(1500);
    publish("1.1.0", data, true, Spoil::None, slow_package);
    ASSERT_TRUE(agg::check(app, settings).has_value());
    auto r = agg::install(app, settings);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(read_file(exe), data);

    Route slow_manifest{200, R"({"version":"1.1.0","url":"https://127.0.0.1/p","signature":"s"})"};
    slow_manifest.delay = std::chrono::milliseconds(4000);
    site.set("/agg/1/latest.json", slow_manifest);
    auto c = agg::check(app, settings);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().code, agg::kErrNetwork);
}

TEST_F(Updater, InstallReplacesTheExecutableInOneStep) {
    for (bool prehashed : {true, false}) {
        SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
        events.clear();
        calls.clear();
        const std::string data = package_bytes(100'000) + (prehashed ? "ED" : "Ed");
        publish("1.1.0", data, prehashed);
        ASSERT_TRUE(agg::check(app, settings).has_value());
        auto r = agg::install(app, settings);
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_TRUE(r->is_null());

        EXPECT_EQ(read_file(exe), data);
        EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms(0755));
        EXPECT_EQ(folder_entries(), std::vector<fs::path>{"ventora-studio"}) << "no staged file is left behind";
        EXPECT_EQ(calls, (std::vector<std::string>{"stop", "start " + exe.string()}));
        EXPECT_FALSE(pending().peek().has_value());

        ASSERT_GE(events.size(), 2u) << "one event per received chunk";
        std::uint64_t last = 0;
        for (const auto& [name, payload] : events) {
            EXPECT_EQ(name, "aggiornamento:progresso");
            EXPECT_EQ(payload["totale"], data.size());
            EXPECT_GT(payload["scaricati"].get<std::uint64_t>(), last);
            last = payload["scaricati"].get<std::uint64_t>();
        }
        EXPECT_EQ(last, data.size());

        auto again = agg::install(app, settings);
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().code, agg::kErrNone);
        EXPECT_EQ(again.error().message, "nessun aggiornamento in attesa: controlla di nuovo");
    }
}

TEST_F(Updater, InstallKeepsTheOwnersModeBits) {
    fs::permissions(exe, fs::perms(0700));
    publish("1.1.0", "new");
    ASSERT_TRUE(agg::check(app, settings).has_value());
    ASSERT_TRUE(agg::install(app, settings).has_value());
    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms(0700));
}

TEST_F(Updater, DownloadWithoutLengthHasNoTotal) {
    Route package;
    package.content_length = false;
    const std::string data = package_bytes(40'000);
    publish("1.1.0", data, true, Spoil::None, package);
    ASSERT_TRUE(agg::check(app, settings).has_value());
    ASSERT_TRUE(agg::install(app, settings).has_value());
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_TRUE(e.second["totale"].is_null());
    EXPECT_EQ(events.back().second["scaricati"], data.size());
    EXPECT_EQ(read_file(exe), data);
}

TEST_F(Updater, FailedInstallsReplaceNothingAndKeepTheUpdate) {
    const std::string data = package_bytes(30'000);
    settings.stall_timeout = std::chrono::milliseconds(500);
    struct Case {
        const char* name;
        Spoil spoil = Spoil::None;
        bool tamper = false;
        bool prehashed = true;
        int status = 200;
        bool with_length = true;
        std::optional<std::uint64_t> announced;  // Content-Length other than the size
        std::optional<std::size_t> stall_after;  // the site stops sending here
        std::uint64_t limit = 0;                 // size cap other than the default
        const char* words = "";                  // part of the message
    };
    const Case cases[] = {
        {.name = "file changed after signing", .tamper = true, .words = "firma"},
        {.name = "legacy, file changed", .tamper = true, .prehashed = false, .words = "firma"},
        {.name = "wrong signature", .spoil = Spoil::GlobalSignature, .words = "commento fidato"},
        {.name = "another key id", .spoil = Spoil::KeyId, .words = "chiave"},
        {.name = "trusted comment changed", .spoil = Spoil::TrustedComment, .words = "commento fidato"},
        {.name = "package missing", .status = 404, .words = "404"},
        {.name = "truncated package", .announced = data.size() + 5000, .words = "scaricamento"},
        {.name = "stalled download", .stall_after = 10'000, .words = "nessun dato ricevuto per 500 ms"},
        {.name = "oversized against the 256 MiB cap", .announced = (256ull << 20) + 1, .words = "troppo grande (oltre 268435456 byte)"},
        {.name = "too large, length unknown", .with_length = false, .limit = 1000, .words = "troppo grande"},
    };
    for (const auto& c : cases) {
        Route package;
        package.status = c.status;
        package.content_length = c.with_length;
        package.announced = c.announced;
        package.stall_after = c.stall_after;
        publish("1.1.0", data, c.prehashed, c.spoil, package);
        if (c.tamper) {
            std::string changed = data;
            changed[100] ^= 0x40;
            package.body = changed;
            site.set("/pkg/ventora-studio", package);
        }
        agg::Settings s = settings;
        if (c.limit) s.max_package_bytes = c.limit;
        calls.clear();
        ASSERT_TRUE(agg::check(app, s).has_value()) << c.name;
        const auto found = pending().peek();
        ASSERT_TRUE(found.has_value()) << c.name;
        // The first attempt and the retry from the banner fail alike: the
        // failed attempt hands the update back each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto r = agg::install(app, s);
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error().code, agg::kErrInstall) << c.name << " #" << attempt << ": " << r.error().message;
            EXPECT_NE(r.error().message.find(c.words), std::string::npos) << c.name << ": " << r.error().message;
            EXPECT_EQ(read_file(exe), "old program") << c.name;
            EXPECT_EQ(folder_entries(), std::vector<fs::path>{"ventora-studio"}) << c.name << ": the package is deleted";
            EXPECT_TRUE(calls.empty()) << c.name << ": nothing stops, nothing starts";
            EXPECT_EQ(pending().peek(), found) << c.name << ": the update is back in InAttesa";
        }
    }
}

TEST_F(Updater, TryAgainAfterAFailedDownloadInstalls) {
    const std::string data = package_bytes(60'000);
    Route cut;
    cut.announced = data.size() * 2;
    publish("1.1.0", data, true, Spoil::None, cut);
    ASSERT_TRUE(agg::check(app, settings).has_value());
    auto first = agg::install(app, settings);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().code, agg::kErrInstall);

    // The site serves the whole package now; the retry needs no new check.
    site.set("/pkg/ventora-studio", Route{200, data});
    events.clear();
    auto again = agg::install(app, settings);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(read_file(exe), data);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "start " + exe.string()}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().second["scaricati"], data.size()) << "the count starts at 0 for each download";
    EXPECT_FALSE(pending().peek().has_value()) << "a successful install does not put anything back";
}

TEST_F(Updater, FailedInstallLeavesWhatACheckStoredMeanwhile) {
    const std::string data = package_bytes(40'000);
    for (bool newer_found : {true, false}) {
        SCOPED_TRACE(newer_found ? "the check found 1.2.0" : "the check found nothing");
        Route held;
        held.stall_after = 20'000;
        publish("1.1.0", data, true, Spoil::None, held);
        ASSERT_TRUE(agg::check(app, settings).has_value());
        const int stalls_before = newer_found ? 0 : 1;

        auto running = std::async(std::launch::async, [&] { return agg::install(app, settings); });
        ASSERT_TRUE(site.wait_stalls(stalls_before + 1)) << "the download is under way";
        EXPECT_EQ(agg::install(app, settings).error().code, agg::kErrNone) << "a second install while the first runs";
        if (newer_found) {
            publish("1.2.0", "other");
        } else {
            site.set("/agg/1/latest.json", Route{204, ""});
        }
        ASSERT_TRUE(agg::check(app, settings).has_value());
        const auto stored = pending().peek();
        site.release_stalls();  // the held download breaks off
        auto r = running.get();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().code, agg::kErrInstall);
        EXPECT_EQ(pending().peek(), stored) << "the check's outcome stays";
        EXPECT_EQ(pending().peek().has_value(), newer_found);
        if (newer_found) {
            EXPECT_EQ(pending().peek()->version, "1.2.0");
        }
        EXPECT_EQ(read_file(exe), "old program");
    }
}

// The whole road with real programs: the running program is a copy of one
// build of a small executable, the package is another build signed with the
// test key. A child process installs it and really execs the new file, which
// proves it runs by writing its build name and the arguments it was given.
TEST_F(Updater, GoodPackageReplacesTheProgramAndTheNewExecutableRuns) {
    fs::copy_file(VT_UPDATE_PROBE_A, exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms(0755));
    const std::string update = read_file(VT_UPDATE_PROBE_B);
    ASSERT_NE(update, read_file(exe));
    const fs::path out = dir / "probe-out";
    const fs::path stopped = dir / "stopped";
    for (bool prehashed : {true, false}) {
        SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
        fs::copy_file(VT_UPDATE_PROBE_A, exe, fs::copy_options::overwrite_existing);
        fs::remove(out);
        fs::remove(stopped);
        publish("1.1.0", update, prehashed);
        ASSERT_TRUE(agg::check(app, settings).has_value());

        agg::Settings s = settings;
        s.start_program = {};  // the real start: exec with this process's arguments
        s.stop_before_restart = [stopped] { std::ofstream(stopped) << "stopped"; };
        ::setenv("VT_PROBE_OUT", out.c_str(), 1);
        std::fflush(nullptr);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto r = agg::install(app, s);
            std::fprintf(stderr, "install returned: %s\n", r ? "success" : r.error().message.c_str());
            ::_exit(96);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::unsetenv("VT_PROBE_OUT");
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the new program ran and ended well";

        EXPECT_EQ(read_file(exe), update);
        EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms(0755));
        EXPECT_EQ(read_file(stopped), "stopped") << "the check-in server's stop ran before the restart";
        std::string want = "build b\n";
        auto args = agg::own_arguments();
        for (std::size_t i = 1; i < args.size(); ++i) want += args[i] + "\n";
        EXPECT_EQ(read_file(out), want) << "the new build ran with the same arguments";
        EXPECT_EQ(folder_entries(), std::vector<fs::path>{"ventora-studio"});
    }
}

TEST_F(Updater, UnwritableFolderIsReportedBeforeDownloading) {
    // Root may write anywhere, so the folder sits below a regular file.
    std::ofstream(dir / "plain-file") << "x";
    settings.executable = dir / "plain-file" / "bin" / "ventora-studio";
    publish("1.1.0", "new");
    ASSERT_TRUE(agg::check(app, settings).has_value());
    auto r = agg::install(app, settings);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, agg::kErrInstall);
    EXPECT_NE(r.error().message.find("la cartella del programma"), std::string::npos) << r.error().message;
    EXPECT_NE(r.error().message.find("non e' scrivibile"), std::string::npos) << r.error().message;
    for (const auto& path : site.requests()) EXPECT_NE(path, "/pkg/ventora-studio");
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(pending().peek().has_value()) << "the update stays installable once the folder is fixed";
}

TEST_F(Updater, InstallChecksKeyAndPending) {
    auto none = agg::install(app, settings);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().code, agg::kErrNone);

    publish("1.1.0", "new");
    ASSERT_TRUE(agg::check(app, settings).has_value());
    agg::Settings s = settings;
    s.pubkey = VT_UPDATE_PUBKEY;
    auto r = agg::install(app, s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, agg::kErrInstall);
    EXPECT_NE(r.error().message.find("chiave pubblica"), std::string::npos);
    EXPECT_EQ(read_file(exe), "old program");

    // A package address that is not https never gets downloaded.
    pending().replace(agg::PendingUpdate{"1.1.0", "1.0.1", std::nullopt, std::nullopt, "http://127.0.0.1/p",
                                         signer.sign("new", true)});
    r = agg::install(app, settings);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, agg::kErrInstall);
    EXPECT_EQ(read_file(exe), "old program");
}

TEST_F(Updater, RestartFailureIsReported) {
    settings.start_program = [](const fs::path&) -> vt::Result<void> { return vt::fail("exec", "Permission denied"); };
    publish("1.1.0", "new");
    ASSERT_TRUE(agg::check(app, settings).has_value());
    auto r = agg::install(app, settings);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, agg::kErrInstall);
    EXPECT_NE(r.error().message.find("riavvio"), std::string::npos);
    EXPECT_NE(r.error().message.find("Permission denied"), std::string::npos);
}

TEST_F(Updater, RestartRunsOnTheDispatcherThread) {
    std::thread::id worker;
    std::thread main_like;
    app.dispatch = [&](std::function<void()> fn) {
        main_like = std::thread([fn = std::move(fn), &worker] {
            worker = std::this_thread::get_id();
            fn();
        });
    };
    std::thread::id started_on;
    settings.start_program = [&](const fs::path&) -> vt::Result<void> {
        started_on = std::this_thread::get_id();
        return vt::fail("exec", "stopped in the test");
    };
    publish("1.1.0", "new");
    ASSERT_TRUE(agg::check(app, settings).has_value());
    auto r = agg::install(app, settings);
    main_like.join();
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find("stopped in the test"), std::string::npos);
    EXPECT_EQ(started_on, worker);
    EXPECT_NE(started_on, std::this_thread::get_id());

    // A dispatcher that drops the job (the loop is ending) does not hang the install.
    app.dispatch = [](std::function<void()>) {};
    publish("1.1.1", "newer");
    ASSERT_TRUE(agg::check(app, settings).has_value());
    r = agg::install(app, settings);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, agg::kErrInstall);
}

TEST_F(Updater, CommandsRunOnTheRuntimeThroughTheTable) {
    agg::override_settings(settings);
    publish("1.1.0", "new program");
    auto call = [&](const char* name) {
        const auto* cmd = vt::commands::find(name);
        EXPECT_NE(cmd, nullptr);
        EXPECT_TRUE(cmd->async);
        std::promise<vt::commands::Outcome> done;
        auto answer = done.get_future();
        EXPECT_TRUE(vt::commands::invoke_handler(app, name, {},
                                                 [&done](vt::commands::Outcome o) { done.set_value(std::move(o)); }));
        return answer.get();
    };
    auto checked = call("aggiornamento_controlla");
    ASSERT_TRUE(checked.ok) << checked.value.dump();
    // The four keys reach the page in their fixed order, not sorted.
    EXPECT_EQ(checked.value.dump(), R"({"versione":"1.1.0","attuale":"1.0.1","note":"Correzioni","data":"2026-04-02"})");
    auto installed = call("aggiornamento_installa");
    ASSERT_TRUE(installed.ok) << installed.value.dump();
    EXPECT_EQ(read_file(exe), "new program");
    auto again = call("aggiornamento_installa");
    ASSERT_FALSE(again.ok);
    EXPECT_EQ(again.value.dump(), R"({"code":"aggiornamento/nessuno","message":"nessun aggiornamento in attesa: controlla di nuovo"})");
    agg::override_settings(std::nullopt);
}

TEST(UpdaterSettings, BuildValuesAndVariable) {
    ::setenv("VT_AGGIORNAMENTI_BASE", "https://127.0.0.1:9/x", 1);
    agg::Settings s = agg::current_settings();
    EXPECT_EQ(s.base_variable, "https://127.0.0.1:9/x");
    ::unsetenv("VT_AGGIORNAMENTI_BASE");
    s = agg::current_settings();
    EXPECT_FALSE(s.base_variable.has_value());
    EXPECT_EQ(s.running_version, "1.0.1");
    EXPECT_EQ(s.pubkey, VT_UPDATE_PUBKEY);
    EXPECT_EQ(s.platform, "linux-x86_64");
    EXPECT_EQ(s.manifest_timeout, std::chrono::seconds(20));
    EXPECT_EQ(s.stall_timeout, std::chrono::seconds(60));
    EXPECT_EQ(s.max_package_bytes, 256ull << 20);
    EXPECT_TRUE(s.ca_pem.empty());
    EXPECT_TRUE(s.builtin_base.starts_with("https://"));
    EXPECT_TRUE(s.builtin_base.ends_with("/download/aggiornamenti"));

    bool stopped = false;
    agg::set_stop_before_restart([&] { stopped = true; });
    agg::current_settings().stop_before_restart();
    EXPECT_TRUE(stopped);
    agg::set_stop_before_restart({});

    // What a test build of the program sets from code; empty values keep the build's.
    agg::set_test_endpoint("PEM", "KEY");
    s = agg::current_settings();
    EXPECT_EQ(s.ca_pem, "PEM");
    EXPECT_EQ(s.pubkey, "KEY");
    agg::set_test_endpoint("", "");
    s = agg::current_settings();
    EXPECT_TRUE(s.ca_pem.empty());
    EXPECT_EQ(s.pubkey, VT_UPDATE_PUBKEY);
}

TEST(UpdaterRestart, ExecKeepsTheArguments) {
    auto args = agg::own_arguments();
    ASSERT_FALSE(args.empty());
    const fs::path dir = fs::temp_directory_path() / ("vt-exec-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "echo-args";
    const fs::path out = dir / "out";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string() << "'\n";
    fs::permissions(script, fs::perms(0755));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        agg::exec_program(script);
        ::_exit(97);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string want;
    for (std::size_t i = 1; i < args.size(); ++i) want += args[i] + "\n";
    EXPECT_EQ(read_file(out), want);
    auto r = agg::exec_program(dir / "missing");
    ASSERT_FALSE(r.has_value());
    fs::remove_all(dir);
}

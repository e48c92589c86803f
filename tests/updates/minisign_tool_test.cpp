// Interoperability with the minisign tool itself: packages signed by the
// tool (prehashed default and legacy form) pass our verifier and install;
// signatures made by our test signer pass `minisign -V`.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "updates/fake_site.h"
#include "updates/minisign.h"
#include "updates/pending.h"
#include "updates/updater.h"

extern char** environ;

namespace agg = vt::aggiornamenti;
namespace fs = std::filesystem;
using vt::test::Signer;
using vt::test::Spoil;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

std::string package_bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) % 251);
    return s;
}

// Runs the minisign tool with `args` in `dir` (standard input from
// /dev/null, so it never waits for a password); its exit status.
int minisign(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VT_MINISIGN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = (dir / "minisign.log").string();
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, VT_MINISIGN, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class MinisignTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(VT_MINISIGN)) << "the minisign tool is needed: apt-get install minisign";
        dir = fs::temp_directory_path() /
              ("vt-minisign-tool-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A fresh key pair made by the tool, without a password.
    void tool_keys() {
        ASSERT_EQ(minisign(dir, {"-G", "-p", "tool.pub", "-s", "tool.key", "-W"}), 0) << read_file(dir / "minisign.log");
    }

    // The tool's signature of `file` (prehashed by default, `-l` legacy),
    // as the manifest carries it: base64 of the signature file.
    std::string tool_sign(const std::string& file, bool legacy, const std::string& trusted) {
        std::vector<std::string> args{"-S", "-s", "tool.key", "-m", file, "-x", file + ".minisig", "-t", trusted};
        if (legacy) args.push_back("-l");
        EXPECT_EQ(minisign(dir, args), 0) << read_file(dir / "minisign.log");
        return agg::base64_encode(read_file(dir / (file + ".minisig")));
    }

    fs::path dir;
};

}  // namespace

TEST_F(MinisignTool, ItsSignaturesPassOurVerifier) {
    tool_keys();
    const std::string pubfile = read_file(dir / "tool.pub");
    auto key = agg::parse_public_key(agg::base64_encode(pubfile));
    ASSERT_TRUE(key.has_value()) << key.error().message;
    EXPECT_NE(pubfile.find("minisign public key " + agg::key_id_text(key->key_id)), std::string::npos) << pubfile;

    const std::string data = package_bytes(300'000, 7);
    write_file(dir / "pkg.bin", data);
    std::string changed = data;
    changed[299'999] ^= 0x01;
    write_file(dir / "changed.bin", changed);
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy (-l)" : "prehashed (default)");
        auto sig = agg::parse_signature(tool_sign("pkg.bin", legacy, "release 1.1.0"));
        ASSERT_TRUE(sig.has_value()) << sig.error().message;
        EXPECT_EQ(sig->prehashed, !legacy);
        EXPECT_EQ(sig->key_id, key->key_id);
        EXPECT_EQ(sig->trusted_comment, "release 1.1.0");
        EXPECT_TRUE(agg::verify(*key, *sig, data).has_value());
        auto on_disk = agg::verify_file(*key, *sig, dir / "pkg.bin", 1u << 20);
        EXPECT_TRUE(on_disk.has_value()) << on_disk.error().message;
        EXPECT_FALSE(agg::verify_file(*key, *sig, dir / "changed.bin", 1u << 20).has_value());

        // The tool's signature checked against a key of our own fails on the key id.
        Signer other;
        auto other_key = agg::parse_public_key(other.pubkey_config());
        auto r = agg::verify(*other_key, *sig, data);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().message.find("attesa la chiave"), std::string::npos) << r.error().message;
    }
}

// The key id in our messages reads as the tool writes it in its key file
// (one key in sixteen has a leading zero digit, so several are made).
TEST_F(MinisignTool, KeyIdsReadAsTheToolWritesThem) {
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(minisign(dir, {"-G", "-f", "-p", "k.pub", "-s", "k.key", "-W"}), 0) << read_file(dir / "minisign.log");
        const std::string pubfile = read_file(dir / "k.pub");
        auto key = agg::parse_public_key(agg::base64_encode(pubfile));
        ASSERT_TRUE(key.has_value()) << key.error().message;
        const std::string first_line = pubfile.substr(0, pubfile.find('\n'));
        EXPECT_EQ(first_line, "untrusted comment: minisign public key " + agg::key_id_text(key->key_id));
    }
}

TEST_F(MinisignTool, OurSignaturesPassTheTool) {
    Signer signer;
    write_file(dir / "our.pub", signer.pubkey_file());
    const std::string data = package_bytes(200'000, 11);
    write_file(dir / "pkg.bin", data);
    const struct {
        const char* name;
        bool prehashed;
        Spoil spoil;
        bool verifies;
    } cases[] = {
        {"prehashed", true, Spoil::None, true},
        {"legacy", false, Spoil::None, true},
        {"trusted comment changed", true, Spoil::TrustedComment, false},
        {"global signature changed", false, Spoil::GlobalSignature, false},
        {"another key id", true, Spoil::KeyId, false},
    };
    for (const auto& c : cases) {
        auto file = agg::base64_decode(signer.sign(data, c.prehashed, c.spoil));
        ASSERT_TRUE(file.has_value()) << c.name;
        write_file(dir / "pkg.bin.minisig", std::string(file->begin(), file->end()));
        const int rc = minisign(dir, {"-Vm", "pkg.bin", "-p", "our.pub"});
        if (c.verifies) {
            EXPECT_EQ(rc, 0) << c.name << "\n" << read_file(dir / "minisign.log");
        } else {
            EXPECT_NE(rc, 0) << c.name;
        }
    }
    // The tool reads our key file too: a changed package fails there.
    auto file = agg::base64_decode(signer.sign(data, true));
    write_file(dir / "pkg.bin.minisig", std::string(file->begin(), file->end()));
    write_file(dir / "pkg.bin", data + "x");
    EXPECT_NE(minisign(dir, {"-Vm", "pkg.bin", "-p", "our.pub"}), 0);
}

// A package signed by the tool goes through the whole install.
TEST_F(MinisignTool, PackageSignedByTheToolInstalls) {
    tool_keys();
    const vt::test::Pki pki = vt::test::make_pki();
    vt::test::FakeSite site(pki);
    fs::create_directories(dir / "bin");
    const fs::path exe = dir / "bin" / "ventora-studio";
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy (-l)" : "prehashed (default)");
        write_file(exe, "old program");
        const std::string data = package_bytes(120'000, legacy ? 3 : 5);
        write_file(dir / "pkg.bin", data);
        nlohmann::json manifest = {
            {"version", "1.1.0"},
            {"platforms", {{"linux-x86_64", {{"url", site.url("/pkg")}, {"signature", tool_sign("pkg.bin", legacy, "1.1.0")}}}}}};
        site.set("/agg/1/latest.json", vt::test::Route{200, manifest.dump()});
        site.set("/pkg", vt::test::Route{200, data});

        vt::AppHandle app;
        app.states = std::make_shared<vt::States>();
        app.states->manage(std::make_unique<agg::InAttesa>());
        agg::Settings s;
        s.running_version = "1.0.1";
        s.pubkey = agg::base64_encode(read_file(dir / "tool.pub"));
        s.builtin_base = "https://updates.invalid/x";
        s.base_variable = site.base() + "/agg";
        s.ca_pem = pki.ca_pem;
        s.executable = exe;
        bool started = false;
        s.start_program = [&](const fs::path&) -> vt::Result<void> {
            started = true;
            return {};
        };
        auto checked = agg::check(app, s);
        ASSERT_TRUE(checked.has_value()) << checked.error().message;
        auto r = agg::install(app, s);
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_TRUE(started);
        EXPECT_EQ(read_file(exe), data);
    }
}

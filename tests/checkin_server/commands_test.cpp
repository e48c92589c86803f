// The nine check-in server commands through the command table, on a studio
// database with loopback listeners: their records with keys in order, their
// errors, and the certificate commands' restarts.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>

#include "studio_support.h"

namespace vt::test::ingressi {
namespace {

// Finds a port for the server by letting the kernel choose. The zeroed sockaddr_in leaves sin_port
// at 0, so bind takes a free loopback port and getsockname writes the chosen number back into `a`.
// The socket is closed before the return, so that the server can bind the same number itself. The
// result is in host byte order.
std::uint16_t unused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// GoogleTest builds a new fixture for each test, so each one has its own studio, port and server
// state. SetUp only stores the settings. The server runs once a test switches it on through the
// command table.
class Commands : public ::testing::Test {
protected:
    Studio s{{"127.0.0.1", "127.0.0.9"}};
    std::uint16_t port = unused_port();

    void SetUp() override { s.settings(false, true, port); }

    // The answer's JSON text as the command table writes it.
    std::string text(const char* name, const json& args = json::object()) {
        // A failed command is recorded but does not end the test: the caller still gets the dumped
        // error value and its own comparisons go on.
        auto o = call(s.app, name, args);
        EXPECT_TRUE(o.ok) << name << ": " << o.value.dump();
        return o.dump();
    }
    // Fields are looked up by key here, so checks on key order have to use `text` and compare the
    // raw string. An answer that is not JSON makes the parse throw, which fails the test.
    json value(const char* name, const json& args = json::object()) { return json::parse(text(name, args)); }
    CallError error(const char* name, const json& args = json::object()) {
        auto o = call(s.app, name, args);
        EXPECT_FALSE(o.ok) << name;
        return error_of(o);
    }
    // An ASSERT in a helper returns from the helper only. When the switch fails, the failure is
    // recorded and the calling test still runs its next lines.
    void switch_on() { ASSERT_EQ(value("ingressi_imposta", {{"attivo", true}})["attivo"], true); }
};

// Comparing the whole string pins the key order as well as the values. `porta` is 0 although SetUp
// has already stored a port, because nothing has been started with it.
TEST_F(Commands, StatusOfAServerNeverStartedInItsKeyOrder) {
    EXPECT_EQ(text("ingressi_stato"),
              "{\"attivo\":false,\"porta\":0,\"indirizzi\":[],\"errore\":null,\"tipoErrore\":null,\"impronta\":null,"
              "\"rifiuti\":[],\"finestraAperta\":false,\"scadenzaCertificato\":null,\"scadenzaRadice\":null}");
}

TEST_F(Commands, TheSwitchStartsAndStopsAndTheStatusShowsTheServer) {
    // The default route's address comes first, whatever its value.
    s.default_route->set(loopback("127.0.0.9"));
    const json on = value("ingressi_imposta", {{"attivo", true}});
    EXPECT_EQ(on["attivo"], true);
    EXPECT_EQ(on["porta"], port);
    EXPECT_EQ(on["indirizzi"], json::array({"127.0.0.9", "127.0.0.1"}));
    EXPECT_EQ(on["impronta"].get<std::string>().size(), 95u);
    EXPECT_TRUE(on["scadenzaCertificato"].is_string());
    EXPECT_TRUE(on["scadenzaRadice"].is_string());
    // The switch is also written to the database, not just applied to the running server.
    EXPECT_EQ(s.one("SELECT value FROM crm_settings WHERE key = 'checkin_tablet_enabled'"), "1");
    // Refused addresses: their totals, and whether they are blocked now.
    const auto now = s.context().unix_now();
    for (int i = 0; i < 10; ++i) s.context().guardie.record_refusal(loopback("127.0.0.44"), now);
    s.context().guardie.record_refusal(loopback("127.0.0.43"), now);
    EXPECT_NE(text("ingressi_stato").find("\"rifiuti\":[{\"ip\":\"127.0.0.43\",\"n\":1,\"bloccato\":false},"
                                          "{\"ip\":\"127.0.0.44\",\"n\":10,\"bloccato\":true}],\"finestraAperta\":false,"),
              std::string::npos);
    const json off = value("ingressi_imposta", {{"attivo", false}});
    EXPECT_EQ(off["attivo"], false);
    // A stopped server still reports its last port, unlike one never started, which reports 0.
    // Addresses and fingerprint are cleared.
    EXPECT_EQ(off["porta"], port);
    EXPECT_EQ(off["indirizzi"], json::array());
    EXPECT_EQ(off["impronta"], nullptr);
}

TEST_F(Commands, APairingLinkPerAddressAndTheWindowClosed) {
    // With the server off, asking for a link is an error, but closing the window succeeds with
    // null even though none is open.
    auto e = error("ingressi_collega");
    EXPECT_EQ(e.code, "crm/checkin-server-off");
    EXPECT_EQ(e.message, "il server degli ingressi e' spento");
    EXPECT_EQ(text("ingressi_chiudi_collegamento"), "null");
    switch_on();
    const std::string raw = text("ingressi_collega");
    EXPECT_EQ(raw.find("{\"url\":"), 0u);
    const json link = json::parse(raw);
    const std::string fp = link["impronta"].get<std::string>();
    // Fatal on purpose: the lines below index both entries.
    ASSERT_EQ(link["urls"].size(), 2u);
    EXPECT_EQ(link["url"], link["urls"][0]);
    const std::string url = link["url"].get<std::string>();
    const std::string prefix = "https://127.0.0.1:" + std::to_string(port) + "/abbina?t=";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    // The link is the prefix, a 32-character code, the three characters "&f=" and the fingerprint.
    // The fixed offsets used here and for `code` below depend on that layout.
    EXPECT_EQ(url.size(), prefix.size() + 32 + 3 + fp.size());
    EXPECT_EQ(url.substr(prefix.size() + 32), "&f=" + fp);
    EXPECT_EQ(link["urls"][1].get<std::string>().rfind("https://127.0.0.9:", 0), 0u);
    // The expiry is in Unix seconds, 600 after the server's clock: a window opened at 1000 ends at
    // 1600.
    EXPECT_EQ(link["scade"].get<std::int64_t>(), s.context().unix_now() + 600);
    EXPECT_EQ(value("ingressi_stato")["finestraAperta"], true);
    EXPECT_EQ(text("ingressi_chiudi_collegamento"), "null");
    EXPECT_EQ(value("ingressi_stato")["finestraAperta"], false);
    const std::string code = url.substr(prefix.size(), 32);
    // The code was copied from a link whose 600 seconds have not run out. The 403 shows that
    // closing the window ends the code at once.
    EXPECT_EQ(exchange(s.address(), "127.0.0.2", post("/api/pair", json({{"codice", code}, {"nome", "A"}}).dump())).status,
              403);
}

TEST_F(Commands, DevicesWithTheirAddressAndTheirRevocation) {
    EXPECT_EQ(text("ingressi_dispositivi"), "[]");
    s.settings(true, true, port);
    switch_on();
    pair_tablet(s, "127.0.0.2", "Ingresso");
    const json list = value("ingressi_dispositivi");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["ip"], "127.0.0.2");
    // Checks the first keys in order, and that the first paired device gets id 1, which the
    // revocations below rely on.
    EXPECT_EQ(text("ingressi_dispositivi").find("[{\"clockSkewSeconds\":null,\"id\":1,\"ip\":"), 0u);
    auto e = error("ingressi_scollega", {{"id", 99}});
    EXPECT_EQ(e.code, "crm/device-not-found");
    EXPECT_EQ(e.message, "dispositivo inesistente");
    EXPECT_EQ(text("ingressi_scollega", {{"id", 1}}), "null");
    const json revoked = value("ingressi_dispositivi");
    EXPECT_TRUE(revoked[0]["revokedAt"].is_string());
    EXPECT_EQ(revoked[0]["needsPairing"], false);
    const json first = revoked[0]["revokedAt"];
    // Revoking twice is not an error, and the second call must leave the first revocation time in
    // place.
    EXPECT_EQ(text("ingressi_scollega", {{"id", 1}}), "null");
    EXPECT_EQ(value("ingressi_dispositivi")[0]["revokedAt"], first);
    // With the server off no device has an address.
    value("ingressi_imposta", {{"attivo", false}});
    EXPECT_EQ(value("ingressi_dispositivi")[0]["ip"], nullptr);
}

TEST(IngressiCommands, DeviceCommandsWithoutAnOpenDatabase) {
    TempDir dir;
    // The database state is built from an error instead of a path. Its message must reappear at
    // the end of each command's own error text.
    AppHandle app = app_with_db(store::new_db_state(Result<std::filesystem::path>(std::unexpected(
        Error{"app/data-dir", "cartella dati non determinabile"}))));
    app.states->manage(std::make_unique<Stato>(Ambiente()));
    for (const char* name : {"ingressi_dispositivi", "ingressi_scollega"}) {
        auto o = call(app, name, std::string(name) == "ingressi_scollega" ? json({{"id", 1}}) : json::object());
        const auto e = error_of(o);
        EXPECT_EQ(e.code, "db/unavailable") << name;
        EXPECT_EQ(e.message, "database non disponibile (percorso non determinabile): cartella dati non determinabile");
    }
    store::Db& db = db_of(app);
    // The state still has no usable path, yet the answer changes to db/locked, so the poisoned
    // flag takes precedence over the path error.
    db.poisoned = true;
    const auto e = error_of(call(app, "ingressi_dispositivi", json::object()));
    EXPECT_EQ(e.code, "db/locked");
    EXPECT_EQ(e.message, "accesso al database non disponibile");
}

TEST_F(Commands, RegeneratingTheServerCertificateKeepsTheRootAndRestarts) {
    // With the server off: the files are replaced, nothing starts.
    const json off = value("ingressi_rigenera_certificato");
    EXPECT_EQ(off["attivo"], false);
    const std::string cert = read_file_bytes(s.dir / "dati" / kServerCertFile);
    const std::string root = s.root_pem();
    EXPECT_FALSE(cert.empty());
    switch_on();
    const std::string fp = value("ingressi_stato")["impronta"];
    // Opens a pairing window so that its absence after the command shows the restart.
    value("ingressi_collega");
    const json on = value("ingressi_rigenera_certificato");
    EXPECT_EQ(on["attivo"], true);
    // The fingerprint belongs to the root, so a new server certificate leaves it unchanged and the
    // file comparison is what shows the replacement.
    EXPECT_EQ(on["impronta"], fp);
    EXPECT_EQ(on["finestraAperta"], false);
    EXPECT_NE(read_file_bytes(s.dir / "dati" / kServerCertFile), cert);
    EXPECT_EQ(s.root_pem(), root);
    // The restart fails (the port was taken meanwhile): the command succeeds.
    s.listen_busy->store(true);
    const json failed = value("ingressi_rigenera_certificato");
    // The old server is not kept when the new one cannot listen: the status shows it off, with the
    // reason and the port it wanted.
    EXPECT_EQ(failed["attivo"], false);
    EXPECT_EQ(failed["tipoErrore"], "portBusy");
    EXPECT_EQ(failed["porta"], port);
}

TEST_F(Commands, RegeneratingTheRootChangesTheFingerprintAndClosesTheWindow) {
    switch_on();
    const std::string fp = value("ingressi_stato")["impronta"];
    value("ingressi_collega");
    const json after = value("ingressi_rigenera_radice");
    EXPECT_EQ(after["attivo"], true);
    EXPECT_EQ(after["finestraAperta"], false);
    // The pairing link carries this fingerprint, so links made before the root was replaced no
    // longer match the server.
    EXPECT_NE(after["impronta"], fp);
}

TEST_F(Commands, TheCertificateIsHandedOutAndRefreshedOnlyWhenUnusable) {
    switch_on();
    const std::string raw = text("ingressi_certificato");
    EXPECT_EQ(raw.find("{\"derBase64\":"), 0u);
    const json first = json::parse(raw);
    EXPECT_EQ(first["impronta"], value("ingressi_stato")["impronta"]);
    value("ingressi_collega");
    ContestoIngressi* ctx = &s.context();
    // Twice with a usable root: the same record, the server untouched.
    EXPECT_EQ(value("ingressi_certificato"), first);
    // Restarting would close the pairing window, so the unchanged context pointer and the open
    // window together show that the server was left running.
    EXPECT_EQ(&s.context(), ctx);
    EXPECT_EQ(value("ingressi_stato")["finestraAperta"], true);
    // The base64 decodes to the DER the server hands out at /certificato.
    const Answer a = exchange(s.address(), "127.0.0.2", get("/certificato"));
    // EVP_DecodeBlock writes whole groups of three bytes and counts the padding as data. A DER of
    // 800 bytes decodes to 801, so the buffer needs spare room, the length check is "at least",
    // and only the first 800 bytes are compared.
    std::string der(a.body.size() + 3, '\0');
    const std::string b64 = first["derBase64"];
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    ASSERT_GE(n, static_cast<int>(a.body.size()));
    EXPECT_EQ(der.substr(0, a.body.size()), a.body);
    // The root deleted: a new one, and the running server restarts.
    std::filesystem::remove(s.dir / "dati" / kRootCertFile);
    const json renewed = value("ingressi_certificato");
    EXPECT_NE(renewed["impronta"], first["impronta"]);
    EXPECT_EQ(value("ingressi_stato")["impronta"], renewed["impronta"]);
    EXPECT_EQ(value("ingressi_stato")["finestraAperta"], false);
}

// No data folder: APPDATA, XDG_DATA_HOME and HOME all unset.
TEST(IngressiCommands, WithoutADataFolderTheCertificateCommandsFail) {
    // Declared before the studio, so the variables are already unset when it is built and come
    // back only after it is destroyed, even if the test returns early.
    struct SavedEnv {
        std::vector<std::pair<const char*, std::optional<std::string>>> saved;
        SavedEnv() {
            for (const char* k : {"APPDATA", "XDG_DATA_HOME", "HOME"}) {
                const char* v = std::getenv(k);
                // The value is copied before unsetenv, which may invalidate the pointer from
                // getenv. An empty optional marks a variable that was not set, and the destructor
                // leaves it unset.
                saved.emplace_back(k, v ? std::optional<std::string>(v) : std::nullopt);
                ::unsetenv(k);
            }
        }
        ~SavedEnv() {
            for (const auto& [k, v] : saved)
                if (v) ::setenv(k, v->c_str(), 1);
        }
    } env;
    Studio s({"127.0.0.1"}, true);
    for (const char* name : {"ingressi_rigenera_certificato", "ingressi_rigenera_radice", "ingressi_certificato"}) {
        const auto e = error_of(call(s.app, name, json::object()));
        EXPECT_EQ(e.code, "crm/checkin-server") << name;
        EXPECT_EQ(e.message, "cartella dati non determinabile") << name;
    }
    // The status still answers, with no expiry dates.
    const json st = json::parse(call(s.app, "ingressi_stato", json::object()).dump());
    EXPECT_EQ(st["scadenzaCertificato"], nullptr);
    EXPECT_EQ(st["scadenzaRadice"], nullptr);
    // And the switch: on, with the start failing for want of the folder.
    s.settings(false);
    // A failed start does not fail the command. It succeeds and reports the reason in `errore`,
    // with no kind because this message matches none of the known ones.
    const json on = json::parse(call(s.app, "ingressi_imposta", json({{"attivo", true}})).dump());
    EXPECT_EQ(on["attivo"], false);
    EXPECT_EQ(on["errore"], "cartella dati non determinabile");
    EXPECT_EQ(on["tipoErrore"], nullptr);
}

TEST(IngressiCommands, ErrorKindsOfTheStatus) {
    struct Case {
        const char* error;
        std::optional<std::string> kind;
    };
    // The kind is derived from the message text, so rewording a message can change it. "chiave
    // illeggibile: x" counts as a certificate error only with "certificato: " in front, and an
    // address with "Permission denied" is not a busy port.
    const Case cases[] = {
        {"nessun indirizzo di rete locale", "noNetwork"},
        {"nessun indirizzo su cui ascoltare", "noNetwork"},
        {"porta occupata: 127.0.0.1:8787: Address already in use", "portBusy"},
        {"certificato: chiave illeggibile: x", "certificate"},
        {"chiave illeggibile: x", std::nullopt},
        {"cartella dati non determinabile", std::nullopt},
        {"127.0.0.1:8787: Permission denied", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(error_kind(std::string(c.error)), c.kind) << c.error;
    EXPECT_EQ(error_kind(std::nullopt), std::nullopt);
}

TEST(IngressiCommands, AddressOrder) {
    auto sa = [](const char* ip, std::uint16_t port = 1) { return SocketAddr{*parse_ip(ip), port}; };
    std::vector<SocketAddr> v = {sa("192.168.1.20"), sa("10.0.0.5"), sa("::1"), sa("10.0.0.5", 2)};
    // The given address goes to the front, the other IPv4 addresses follow in ascending order, and
    // IPv6 comes last.
    sort_addresses(v, parse_ip("192.168.1.20"));
    EXPECT_EQ(to_text(v[0].ip), "192.168.1.20");
    EXPECT_EQ(to_text(v[1].ip), "10.0.0.5");
    EXPECT_EQ(v[1].port, 1);  // equal addresses keep their order
    EXPECT_EQ(to_text(v[3].ip), "::1");
    sort_addresses(v, std::nullopt);
    EXPECT_EQ(to_text(v[0].ip), "10.0.0.5");
    EXPECT_EQ(to_text(v[2].ip), "192.168.1.20");
}

}  // namespace
}  // namespace vt::test::ingressi

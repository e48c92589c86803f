// The local certificate authority and the server certificate: contents and
// order of the extensions, serials and key identifiers, PEM with CR LF, the
// reuse and renewal rules at their edges, the backups, the file writes with
// their modes, and the chain checked by `openssl verify`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "checkin_server/certificate.h"
#include "support/store_support.h"

namespace vt::test::ingressi {
namespace {

using namespace vt::ingressi;
namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1'780'000'000;  // 2026-05-28T20:26:40Z
const IpAddr kL2 = IpAddr::v4(127, 0, 0, 2);
const IpAddr kL3 = IpAddr::v4(127, 0, 0, 3);

std::string slurp(const fs::path& p) { return read_file_bytes(p); }
void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

X509Ptr parse(const std::string& pem) {
    BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    return X509Ptr(x);
}

std::vector<std::string> extension_names(X509* x) {
    std::vector<std::string> out;
    for (int i = 0; i < X509_get_ext_count(x); ++i) {
        X509_EXTENSION* e = X509_get_ext(x, i);
        out.push_back(std::string(OBJ_nid2sn(OBJ_obj2nid(X509_EXTENSION_get_object(e)))) +
                      (X509_EXTENSION_get_critical(e) ? "!" : ""));
    }
    return out;
}

std::string sha256_of(const unsigned char* p, std::size_t n) {
    unsigned char md[32];
    SHA256(p, n, md);
    return std::string(reinterpret_cast<char*>(md), 32);
}

std::string spki_id(X509* x) {
    unsigned char* der = nullptr;
    const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &der);
    std::string id = sha256_of(der, static_cast<std::size_t>(len)).substr(0, 20);
    OPENSSL_free(der);
    return id;
}

std::string octets(const ASN1_OCTET_STRING* s) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<std::size_t>(ASN1_STRING_length(s)));
}

// The server certificate signed again by the root with a new validity.
std::string resigned(const std::string& cert_pem, const std::string& root_key_pem, std::int64_t nb, std::int64_t na) {
    X509Ptr x = parse(cert_pem);
    BIO* b = BIO_new_mem_buf(root_key_pem.data(), static_cast<int>(root_key_pem.size()));
    EVP_PKEY* k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    ASN1_TIME_set(X509_getm_notBefore(x.get()), nb);
    ASN1_TIME_set(X509_getm_notAfter(x.get()), na);
    X509_sign(x.get(), k, EVP_sha256());
    EVP_PKEY_free(k);
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, x.get());
    char* data;
    const long n = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(out);
    return pem;
}

class IngressiCertificates : public ::testing::Test {
protected:
    TempDir tmp_;
    fs::path dir_ = tmp_ / "dati";
    std::vector<IpAddr> addrs_{kL2};

    ServerCertificates load(std::int64_t now = kNow) {
        auto r = load_or_create_server_certificate(dir_, addrs_, now);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? *r : ServerCertificates{};
    }
    std::set<std::string> files() {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
    fs::file_time_type mtime(const char* name) { return fs::last_write_time(dir_ / name); }
};

TEST_F(IngressiCertificates, FirstStartMakesTheFourFilesSecondWritesNothing) {
    const auto first = load();
    EXPECT_EQ(files(), (std::set<std::string>{kRootCertFile, kRootKeyFile, kServerCertFile, kServerKeyFile}));
    EXPECT_EQ(slurp(dir_ / kRootCertFile), first.root_pem);
    EXPECT_EQ(slurp(dir_ / kServerCertFile), first.server_pem);
    EXPECT_EQ(slurp(dir_ / kServerKeyFile), first.server_key_pem);
    for (const char* key : {kRootKeyFile, kServerKeyFile})
        EXPECT_EQ(fs::status(dir_ / key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << key;
    const auto before = mtime(kServerCertFile);
    const auto root_before = mtime(kRootCertFile);
    EXPECT_EQ(load(kNow + 86400), first);
    EXPECT_EQ(mtime(kServerCertFile), before);
    EXPECT_EQ(mtime(kRootCertFile), root_before);
}

TEST_F(IngressiCertificates, PemIsCrLfInLinesOf64) {
    const auto c = load();
    for (const std::string& pem : {c.root_pem, c.server_pem, c.server_key_pem}) {
        ASSERT_TRUE(pem.ends_with("-----\r\n"));
        std::size_t pos = 0;
        while (pos < pem.size()) {
            const auto e = pem.find("\r\n", pos);
            ASSERT_NE(e, std::string::npos);
            const std::string line = pem.substr(pos, e - pos);
            EXPECT_EQ(line.find('\n'), std::string::npos);
            if (!line.starts_with("-----")) EXPECT_LE(line.size(), 64u);
            pos = e + 2;
        }
    }
    EXPECT_TRUE(c.server_key_pem.starts_with("-----BEGIN PRIVATE KEY-----\r\n"));
    EXPECT_TRUE(c.root_pem.starts_with("-----BEGIN CERTIFICATE-----\r\n"));
}

TEST_F(IngressiCertificates, ContentsOfTheRootAndTheServerCertificate) {
    const auto c = load();
    X509Ptr root = parse(c.root_pem), server = parse(c.server_pem);
    ASSERT_TRUE(root && server);
    EXPECT_EQ(X509_get_version(root.get()), 2);
    EXPECT_EQ(extension_names(root.get()),
              (std::vector<std::string>{"keyUsage!", "nameConstraints!", "subjectKeyIdentifier", "basicConstraints!"}));
    EXPECT_EQ(extension_names(server.get()),
              (std::vector<std::string>{"authorityKeyIdentifier", "subjectAltName", "keyUsage!", "extendedKeyUsage",
                                        "subjectKeyIdentifier", "basicConstraints!"}));
    // Subjects: two RDNs in order, UTF8String values.
    X509_NAME* rn = X509_get_subject_name(root.get());
    ASSERT_EQ(X509_NAME_entry_count(rn), 2);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(rn, 0))), NID_commonName);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(rn, 1))), NID_organizationName);
    EXPECT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(rn, 0))), V_ASN1_UTF8STRING);
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(server.get()), rn), 0);
    char cn[64] = {0};
    X509_NAME_get_text_by_NID(X509_get_subject_name(server.get()), NID_commonName, cn, sizeof cn);
    EXPECT_STREQ(cn, "ventora Studio - ingressi");
    // Serial: SHA-256 of the uncompressed point, 20 bytes, top bit cleared.
    for (X509* x : {root.get(), server.get()}) {
        const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x);
        ASSERT_EQ(ASN1_STRING_length(bits), 65);
        std::string want = sha256_of(ASN1_STRING_get0_data(bits), 65).substr(0, 20);
        want[0] = static_cast<char>(static_cast<unsigned char>(want[0]) & 0x7F);
        BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr);
        std::string got(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
        BN_bn2bin(bn, reinterpret_cast<unsigned char*>(got.data()));
        BN_free(bn);
        while (!want.empty() && want[0] == 0) want.erase(0, 1);
        EXPECT_EQ(got, want);
        // Key identifiers: SHA-256 of the whole SubjectPublicKeyInfo.
        EXPECT_EQ(octets(X509_get0_subject_key_id(x)), spki_id(x));
    }
    EXPECT_EQ(octets(X509_get0_authority_key_id(server.get())), spki_id(root.get()));
    // Validity: the day before today to today + 3,650 / + 800 days.
    const auto [nb, na] = validity_days(kNow, 800);
    auto facts = certificate_validity(c.server_pem);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->not_before, nb);
    EXPECT_EQ(facts->not_after, na);
    EXPECT_EQ(na - nb, 801 * 86400);
    EXPECT_TRUE(facts->has_server_auth);
    EXPECT_FALSE(facts->is_ca);
    auto rf = certificate_validity(c.root_pem);
    EXPECT_TRUE(rf->is_ca);
    EXPECT_EQ(rf->not_after, validity_days(kNow, 3650).second);
    EXPECT_EQ(nb % 86400, 0);
    // Names: localhost, 127.0.0.1, then the addresses.
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(server.get(), NID_subject_alt_name, nullptr, nullptr));
    ASSERT_EQ(sk_GENERAL_NAME_num(names), 3);
    EXPECT_EQ(sk_GENERAL_NAME_value(names, 0)->type, GEN_DNS);
    EXPECT_EQ(octets(sk_GENERAL_NAME_value(names, 1)->d.iPAddress), std::string("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(octets(sk_GENERAL_NAME_value(names, 2)->d.iPAddress), std::string("\x7f\x00\x00\x02", 4));
    GENERAL_NAMES_free(names);
    auto* nc = static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(root.get(), NID_name_constraints, nullptr, nullptr));
    ASSERT_TRUE(nc);
    EXPECT_EQ(sk_GENERAL_SUBTREE_num(nc->permittedSubtrees), 5);
    EXPECT_EQ(nc->excludedSubtrees, nullptr);
    EXPECT_EQ(octets(sk_GENERAL_SUBTREE_value(nc->permittedSubtrees, 1)->base->d.iPAddress),
              std::string("\xac\x10\x00\x00\xff\xf0\x00\x00", 8));
    EXPECT_EQ(sk_GENERAL_SUBTREE_value(nc->permittedSubtrees, 4)->base->type, GEN_DNS);
    NAME_CONSTRAINTS_free(nc);
}

TEST_F(IngressiCertificates, NamesCountEachAddressOnce) {
    EXPECT_EQ(certificate_ip_addresses({}), std::vector<IpAddr>{IpAddr::v4(127, 0, 0, 1)});
    EXPECT_EQ(certificate_ip_addresses({kL2, IpAddr::v4(127, 0, 0, 1), kL2, kL3}),
              (std::vector<IpAddr>{IpAddr::v4(127, 0, 0, 1), kL2, kL3}));
    addrs_ = {};
    const auto c = load();
    EXPECT_TRUE(certificate_covers_addresses(c.server_pem, c.root_pem, {}, kNow));
    EXPECT_FALSE(certificate_covers_addresses(c.server_pem, c.root_pem, {kL2}, kNow));
}

TEST_F(IngressiCertificates, ANewAddressRenewsTheServerCertificateUnderTheSameRoot) {
    const auto first = load();
    const std::string fp = *pem_fingerprint(first.root_pem);
    addrs_ = {kL2, kL3};
    const auto second = load();
    EXPECT_EQ(second.root_pem, first.root_pem);
    EXPECT_NE(second.server_pem, first.server_pem);
    EXPECT_EQ(*pem_fingerprint(second.root_pem), fp);
    EXPECT_TRUE(certificate_covers_addresses(second.server_pem, second.root_pem, addrs_, kNow));
    EXPECT_FALSE(fs::exists(dir_ / "ingressi-ca.pem.bak"));
}

TEST_F(IngressiCertificates, RenewalEdges) {
    load();
    const std::string root_key = slurp(dir_ / kRootKeyFile);
    struct Case {
        const char* what;
        std::int64_t nb, na, now;
        bool reused;
    };
    const std::int64_t na = kNow + 100 * 86400;
    const std::vector<Case> cases = {
        {"expiring in exactly 30 days", kNow - 86400, kNow + 2'592'000, kNow, false},
        {"one second more", kNow - 86400, kNow + 2'592'001, kNow, true},
        {"span of exactly 825 days", na - 71'280'000, na, kNow, true},
        {"825 days and one second", na - 71'280'001, na, kNow, false},
    };
    for (const auto& k : cases) {
        const std::string pem = resigned(slurp(dir_ / kServerCertFile), root_key, k.nb, k.na);
        put(dir_ / kServerCertFile, pem);
        const auto got = load(k.now);
        EXPECT_EQ(got.server_pem == pem, k.reused) << k.what;
    }
}

TEST_F(IngressiCertificates, MismatchedTruncatedOrMissingFilesAreReplaced) {
    const auto first = load();
    // Another key: a new pair.
    const auto other = *generate_root_certificate(kNow);
    put(dir_ / kServerKeyFile, other.key_pem);
    const auto a = load();
    EXPECT_NE(a.server_pem, first.server_pem);
    EXPECT_TRUE(key_matches_certificate(a.server_pem, a.server_key_pem));
    // A truncated server certificate, a leftover temporary file.
    put(dir_ / kServerCertFile, a.server_pem.substr(0, 100));
    put(dir_ / "ingressi-cert.tmp", "junk");
    const auto b = load();
    EXPECT_NE(b.server_pem, a.server_pem);
    EXPECT_EQ(slurp(dir_ / kServerCertFile), b.server_pem);
    EXPECT_FALSE(fs::exists(dir_ / "ingressi-cert.tmp"));
    // A truncated root: replaced, its text kept in the backup.
    const std::string cut = b.root_pem.substr(0, 200);
    put(dir_ / kRootCertFile, cut);
    const auto c = load();
    EXPECT_NE(c.root_pem, b.root_pem);
    EXPECT_EQ(slurp(dir_ / "ingressi-ca.pem.bak"), cut);
    EXPECT_EQ(fs::status(dir_ / "ingressi-ca-key.pem.bak").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(IngressiCertificates, RootEndingNowIsReplacedAndBackedUp) {
    const auto first = load();
    const std::string old_key = slurp(dir_ / kRootKeyFile);
    const std::int64_t end = certificate_validity(first.root_pem)->not_after;
    const auto later = load(end);
    EXPECT_NE(later.root_pem, first.root_pem);
    EXPECT_EQ(slurp(dir_ / "ingressi-ca.pem.bak"), first.root_pem);
    EXPECT_EQ(slurp(dir_ / "ingressi-ca-key.pem.bak"), old_key);
}

TEST_F(IngressiCertificates, MissingRootKeyBacksUpOnlyTheCertificate) {
    const auto first = load();
    fs::remove(dir_ / kRootKeyFile);
    load();
    EXPECT_TRUE(fs::exists(dir_ / "ingressi-ca.pem.bak"));
    EXPECT_FALSE(fs::exists(dir_ / "ingressi-ca-key.pem.bak"));
}

TEST_F(IngressiCertificates, RootFileThatIsNotUtf8IsBackedUpByteForByte) {
    load();
    const std::string junk = "\xff\xfe not a certificate \x80\x81";
    put(dir_ / kRootCertFile, junk);
    const auto c = load();
    EXPECT_TRUE(c.root_pem.starts_with("-----BEGIN CERTIFICATE-----"));
    EXPECT_EQ(slurp(dir_ / "ingressi-ca.pem.bak"), junk);
}

TEST_F(IngressiCertificates, OnlyReadAndWriteErrorsFail) {
    // The folder below a regular file.
    put(tmp_ / "file", "x");
    auto below = load_or_create_server_certificate(tmp_ / "file" / "dati", addrs_, kNow);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error(), "Not a directory");
    // A root file that cannot be read.
    fs::create_directories(dir_ / kRootCertFile);
    auto unreadable = load_or_create_server_certificate(dir_, addrs_, kNow);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), (dir_ / kRootCertFile).string() + ": Is a directory");
    EXPECT_FALSE(fs::exists(dir_ / kRootKeyFile));
    fs::remove(dir_ / kRootCertFile);
    // A temporary path that cannot be created.
    fs::create_directories(dir_ / "ingressi-ca-key.tmp" / "busy");
    auto unwritable = load_or_create_server_certificate(dir_, addrs_, kNow);
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error(), (dir_ / "ingressi-ca-key.tmp").string() + ": File exists");
}

TEST_F(IngressiCertificates, TextsOfTheCertificate) {
    const auto c = load();
    const auto fp = pem_fingerprint(c.root_pem);
    ASSERT_TRUE(fp);
    EXPECT_EQ(fp->size(), 95u);
    for (std::size_t i = 0; i < fp->size(); ++i)
        EXPECT_TRUE(i % 3 == 2 ? (*fp)[i] == ':' : std::isxdigit((*fp)[i]) && !std::islower((*fp)[i])) << *fp;
    EXPECT_EQ(certificate_fingerprint(std::string("\n")).substr(0, 5),
              certificate_fingerprint(std::string("\n")).substr(0, 5));
    EXPECT_EQ(*expiry_date_text(c.server_pem), "2028-08-05");  // 2026-05-28 + 800 days
    auto bad = certificate_der("not pem at all");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("certificato illeggibile: ")) << bad.error();
    EXPECT_FALSE(expiry_date_text("x"));
    EXPECT_EQ(temporary_path("/d/ingressi-ca-key.pem.bak"), fs::path("/d/ingressi-ca-key.pem.tmp"));
    EXPECT_EQ(temporary_path("/d/ingressi-ca.pem"), fs::path("/d/ingressi-ca.tmp"));
    EXPECT_EQ(temporary_path("/d/plain"), fs::path("/d/plain.tmp"));
}

TEST_F(IngressiCertificates, RegenerationsAndUsableRoot) {
    const auto first = load();
    EXPECT_EQ(*usable_root_certificate(dir_, kNow), first.root_pem);
    const auto server = regenerate_server_certificate(dir_, addrs_, kNow);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->root_pem, first.root_pem);
    EXPECT_NE(server->server_pem, first.server_pem);
    const auto root = regenerate_root(dir_, addrs_, kNow);
    ASSERT_TRUE(root);
    EXPECT_NE(root->root_pem, first.root_pem);
    EXPECT_EQ(slurp(dir_ / "ingressi-ca.pem.bak"), first.root_pem);
    EXPECT_TRUE(certificate_covers_addresses(root->server_pem, root->root_pem, addrs_, kNow));
    fs::remove(dir_ / kRootKeyFile);
    EXPECT_EQ(*usable_root_certificate(dir_, kNow), std::nullopt);
}

// `openssl verify` accepts the chain for the server purpose, for localhost,
// 127.0.0.1 and each address, and refuses a name outside the certificate.
TEST_F(IngressiCertificates, ChainPassesOpensslVerify) {
    addrs_ = {kL2, kL3};
    const auto c = load(unix_seconds_now());
    const fs::path root = tmp_ / "root.pem", server = tmp_ / "server.pem";
    put(root, c.root_pem);
    put(server, c.server_pem);
    auto verify = [&](const std::string& name_option) {
        const std::string cmd = "openssl verify -x509_strict -purpose sslserver -CAfile '" + root.string() + "' " +
                                name_option + " '" + server.string() + "' 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        const int rc = ::pclose(p);
        return std::pair{rc, out};
    };
    for (const char* opt : {"-verify_hostname localhost", "-verify_ip 127.0.0.1", "-verify_ip 127.0.0.2",
                            "-verify_ip 127.0.0.3"}) {
        const auto [rc, out] = verify(opt);
        EXPECT_EQ(rc, 0) << opt << "\n" << out;
        EXPECT_NE(out.find(": OK"), std::string::npos) << out;
    }
    EXPECT_NE(verify("-verify_ip 127.0.0.4").first, 0);
    EXPECT_NE(verify("-verify_hostname example.org").first, 0);
}

}  // namespace
}  // namespace vt::test::ingressi

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "updates/fake_site.h"
#include "updates/minisign.h"

namespace agg = vt::aggiornamenti;
using vt::test::Signer;
using vt::test::Spoil;

namespace {

// Made once with the minisign tool (0.11): a key pair, then `-S` (prehashed)
// and `-S -l` (legacy) signatures of kMessage.
constexpr const char* kMessage = "ventora package bytes\n";
constexpr const char* kToolPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTUyMTk2ODJBNUFENjBCQQpSV1M2WUsybGdwWWhGZDVFSXNOYkdYbTV4WVZIQXRB"
    "U0UzbnZQQit5ZTJJcHczT1E5VnR6WTF2UQo=";
constexpr const char* kToolPrehashed =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVTNllLMmxncFloRlpSOGdIc2R5dVl4SXRwTndGSThx"
    "YzN4YTRLTDF3eWRIUkVSNG9YdFNobEtqK2VZMXRaS1BuczZYNHRFa29iOHdqdjBhTUxaaGFFeWJwejlDbUg2QXdZPQp0cnVzdGVkIGNvbW1lbnQ6IHRp"
    "bWVzdGFtcDoxNzAwMDAwMDAwCWZpbGU6cGtnLmJpbgpZSlhKSEsxbnJtSC9QTTh1T2V6UC94UWs2ejFoQkdMeXB4dlhKekNiWW81TVBMOXVSOG9yMjAy"
    "RHFmVldmNDg0ZFVRZmZ2SDBLYTRRR3lxVFFsMWVDdz09Cg==";
constexpr const char* kToolLegacy =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldTNllLMmxncFloRlVWZEt4WXpJcDVCem1wU2Vod01R"
    "U0JSMkhCRS9NM2k4M2VYaE1palE3cmNxcG5YU0JVUjFZWUxYakg3UFZNeDNWSGpGeFg5Ynd0WmJkakJreTRZa2dzPQp0cnVzdGVkIGNvbW1lbnQ6IGxl"
    "Z2FjeSBjb21tZW50ClcwTkJweDJlM29rYXpMa3lCczNKdmNobzlmWU96bmh6UWJZbUZ0dVhMRHl6dkptSDRkKzRSM2EwdHIyYmtmbDFYWWJmYnM0SGdz"
    "bE4wekQ0Nmh4VUJnPT0K";

std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

std::filesystem::path write_temp(const std::string& name, const std::string& data) {
    auto dir = std::filesystem::temp_directory_path() / ("vt-minisign-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << data;
    return dir / name;
}

}  // namespace

TEST(Minisign, VerifiesSignaturesOfTheMinisignTool) {
    auto key = agg::parse_public_key(kToolPubkey);
    ASSERT_TRUE(key.has_value()) << key.error().message;
    EXPECT_EQ(agg::key_id_text(key->key_id), "15219682A5AD60BA");
    // As the tool writes it: no leading zeros.
    EXPECT_EQ(agg::key_id_text({0x1F, 0x31, 0x81, 0xEA, 0x7E, 0xA8, 0xEF, 0x0B}), "BEFA87EEA81311F");
    EXPECT_EQ(agg::key_id_text({0, 0, 0, 0, 0, 0, 0, 0}), "0");
    for (const char* encoded : {kToolPrehashed, kToolLegacy}) {
        auto sig = agg::parse_signature(encoded);
        ASSERT_TRUE(sig.has_value()) << sig.error().message;
        EXPECT_EQ(sig->prehashed, encoded == kToolPrehashed);
        EXPECT_TRUE(agg::verify(*key, *sig, kMessage).has_value());
        EXPECT_FALSE(agg::verify(*key, *sig, "ventora package bytes!\n").has_value());
    }
    auto sig = agg::parse_signature(kToolPrehashed);
    EXPECT_EQ(sig->trusted_comment, "timestamp:1700000000\tfile:pkg.bin");
}

TEST(Minisign, FreshKeyBothFormsAndSpoiledSignatures) {
    Signer signer, other;
    auto key = agg::parse_public_key(signer.pubkey_config());
    ASSERT_TRUE(key.has_value()) << key.error().message;
    const std::string data(70'000, 'x');
    struct Case {
        const char* name;
        bool prehashed;
        Spoil spoil;
        bool tamper_data;
        bool other_key;
        const char* error;  // nullptr: verifies
    };
    const Case cases[] = {
        {"legacy", false, Spoil::None, false, false, nullptr},
        {"prehashed", true, Spoil::None, false, false, nullptr},
        {"legacy, file changed", false, Spoil::None, true, false, "non corrisponde al pacchetto"},
        {"prehashed, file changed", true, Spoil::None, true, false, "non corrisponde al pacchetto"},
        {"wrong key id", true, Spoil::KeyId, false, false, "attesa la chiave"},
        {"trusted comment changed", true, Spoil::TrustedComment, false, false, "commento fidato"},
        {"legacy, trusted comment changed", false, Spoil::TrustedComment, false, false, "commento fidato"},
        {"global signature changed", false, Spoil::GlobalSignature, false, false, "commento fidato"},
        {"signed by another key", true, Spoil::None, false, true, "attesa la chiave"},
    };
    for (const auto& c : cases) {
        std::string encoded = (c.other_key ? other : signer).sign(data, c.prehashed, c.spoil);
        auto sig = agg::parse_signature(encoded);
        ASSERT_TRUE(sig.has_value()) << c.name;
        std::string served = data;
        if (c.tamper_data) served[12345] ^= 1;
        auto in_memory = agg::verify(*key, *sig, served);
        auto on_disk = agg::verify_file(*key, *sig, write_temp("pkg.bin", served), 1u << 20);
        if (!c.error) {
            EXPECT_TRUE(in_memory.has_value()) << c.name << ": " << in_memory.error().message;
            EXPECT_TRUE(on_disk.has_value()) << c.name << ": " << on_disk.error().message;
        } else {
            ASSERT_FALSE(in_memory.has_value()) << c.name;
            ASSERT_FALSE(on_disk.has_value()) << c.name;
            EXPECT_NE(in_memory.error().message.find(c.error), std::string::npos) << c.name << ": " << in_memory.error().message;
            EXPECT_EQ(on_disk.error().message, in_memory.error().message) << c.name;
        }
    }
}

TEST(Minisign, SameKeyIdButAnotherKeyFails) {
    // A key file that claims the signer's id but carries another key.
    Signer signer, impostor;
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(signer.key_id().data()), 8);
    auto impostor_key = agg::parse_public_key(impostor.pubkey_config());
    ASSERT_TRUE(impostor_key.has_value());
    raw.append(reinterpret_cast<const char*>(impostor_key->key.data()), 32);
    std::string file = "untrusted comment: minisign public key\n" + agg::base64_encode(raw) + "\n";
    auto key = agg::parse_public_key(agg::base64_encode(file));
    ASSERT_TRUE(key.has_value());
    auto sig = agg::parse_signature(signer.sign("abc", true));
    ASSERT_TRUE(sig.has_value());
    auto r = agg::verify(*key, *sig, "abc");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find("non corrisponde"), std::string::npos);
}

TEST(Minisign, FileOverTheLimitIsRefused) {
    Signer signer;
    auto key = agg::parse_public_key(signer.pubkey_config());
    const std::string data(4096, 'z');
    auto path = write_temp("big.bin", data);
    for (bool prehashed : {false, true}) {
        auto sig = agg::parse_signature(signer.sign(data, prehashed));
        auto r = agg::verify_file(*key, *sig, path, 4095);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().message.find("troppo grande"), std::string::npos);
        EXPECT_TRUE(agg::verify_file(*key, *sig, path, 4096).has_value());
    }
}

TEST(Minisign, PublicKeysThatAreNotKeysAreRefused) {
    Signer signer;
    const std::string good_line = signer.pubkey_file().substr(signer.pubkey_file().find('\n') + 1);
    auto file = [](const std::string& body) { return agg::base64_encode(body); };
    std::string wrong_alg = text_of(*agg::base64_decode(good_line.substr(0, good_line.size() - 1)));
    wrong_alg[1] = 'D';
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"the build's placeholder value", VT_UPDATE_PUBKEY},
        {"empty", ""},
        {"not base64", "not a key!"},
        {"key line alone", file(good_line)},
        {"no comment line", file("comment\n" + good_line)},
        {"short key", file("untrusted comment: k\nRWQAAAA=\n")},
        {"wrong algorithm", file("untrusted comment: k\n" + agg::base64_encode(wrong_alg) + "\n")},
        {"raw file text, not base64", signer.pubkey_file()},
    };
    for (const auto& c : cases) EXPECT_FALSE(agg::parse_public_key(c.value).has_value()) << c.name;
    EXPECT_TRUE(agg::parse_public_key(signer.pubkey_config()).has_value());
}

TEST(Minisign, MalformedSignaturesAreRefused) {
    Signer signer;
    const std::string good = text_of(*agg::base64_decode(signer.sign("abc", true)));
    auto lines = [&] {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at < good.size()) {
            auto nl = good.find('\n', at);
            out.push_back(good.substr(at, nl - at));
            at = nl + 1;
        }
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::vector<std::string> l) {
        std::string s;
        for (auto& x : l) s += x + "\n";
        return agg::base64_encode(s);
    };
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"not base64", "%%%"},
        {"three lines", join({lines[0], lines[1], lines[2]})},
        {"no trusted comment head", join({lines[0], lines[1], "comment: x", lines[3]})},
        {"short signature", join({lines[0], "RUQAAAA=", lines[2], lines[3]})},
        {"short global signature", join({lines[0], lines[1], lines[2], "AAAA"})},
        {"unknown algorithm", join({lines[0], "X" + lines[1].substr(1), lines[2], lines[3]})},
    };
    for (const auto& c : cases) EXPECT_FALSE(agg::parse_signature(c.value).has_value()) << c.name;
    EXPECT_TRUE(agg::parse_signature(join(lines)).has_value());
}

TEST(Minisign, Base64IsStrict) {
    const struct {
        const char* text;
        std::optional<std::string> want;
    } cases[] = {
        {"", std::string()},
        {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")},
        {"YR==", std::nullopt},  // bits under the padding
        {"YQ", std::nullopt},
        {"Y===", std::nullopt},
        {"YQ==YWJj", std::nullopt},
        {"YW J", std::nullopt},
        {"YWJj\n", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = agg::base64_decode(c.text);
        if (!c.want) {
            EXPECT_FALSE(got.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(std::string(got->begin(), got->end()), *c.want);
        EXPECT_EQ(agg::base64_encode(*c.want), c.text);
    }
}

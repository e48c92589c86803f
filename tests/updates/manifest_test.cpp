/*
 * Checks the updater's handling of a manifest without a network, in the order in which an update
 * is looked for. The address is built and must be https, the JSON text becomes a Manifest, and the
 * Manifest is weighed against the running version to give the update and its JSON description.
 * Version ranking and time stamps, on which those steps rest, have tables of their own. The tables
 * pair an input with the expected result and print the input on failure.
 */
#include <gtest/gtest.h>

#include "updates/manifest.h"

namespace agg = vt::aggiornamenti;

TEST(ManifestAddress, BaseFromTheVariableOrBuiltIn) {
    const std::string builtin = "https://ventora.it/download/aggiornamenti";
    const struct {
        std::optional<std::string> variable;
        std::string version;
        std::string want;
    } cases[] = {
        {std::nullopt, "1.0.1", "https://ventora.it/download/aggiornamenti/1/latest.json"},
        {"", "1.0.1", "https://ventora.it/download/aggiornamenti/1/latest.json"},
        {"  \t\n", "1.0.1", "https://ventora.it/download/aggiornamenti/1/latest.json"},
        {"\xc2\xa0\xe3\x80\x80", "1.0.1", "https://ventora.it/download/aggiornamenti/1/latest.json"},  // NBSP, ideographic space
        {"https://x.test/\xff", "1.0.1", "https://ventora.it/download/aggiornamenti/1/latest.json"},  // not UTF-8
        {"https://127.0.0.1:8443/agg", "1.0.1", "https://127.0.0.1:8443/agg/1/latest.json"},
        {"https://127.0.0.1:8443/agg///", "1.0.1", "https://127.0.0.1:8443/agg/1/latest.json"},
        {" https://h.test/a ", "1.0.1", " https://h.test/a /1/latest.json"},  // blanks kept
        {"https://h.test", "12.3.4", "https://h.test/12/latest.json"},
        {"https://h.test", "x.1", "https://h.test/0/latest.json"},
        {"https://h.test", "4294967296.0.0", "https://h.test/0/latest.json"},  // over 32 bits
        {"https://h.test", "", "https://h.test/0/latest.json"},
        {"/", "1.0.1", "/1/latest.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agg::manifest_address(c.variable, builtin, c.version), c.want) << c.variable.value_or("<unset>");
    // The built-in base loses its trailing slashes in the same way as the variable.
    EXPECT_EQ(agg::manifest_address(std::nullopt, "https://h.test//", "1.0.1"), "https://h.test/1/latest.json");
}

// This check is what stops a base with stray blanks: manifest_address keeps them, and the address
// with a leading space is refused here. The scheme may be in capitals, but a host must follow it.
TEST(ManifestAddress, OnlyHttpsAddressesPass) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://127.0.0.1:8443/agg/1/latest.json", true},
        {"HTTPS://example.org/x", true},
        {"http://example.org/x", false},
        {"ftp://example.org/x", false},
        {"file:///etc/passwd", false},
        {"example.org/x", false},
        {" https://h.test/a /1/latest.json", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(agg::check_https_url(c.url).has_value(), c.ok) << c.url;
}

TEST(SemVer, PrecedenceOrder) {
    // Each version ranks above the ones before it.
    const char* ordered[] = {"0.9.9", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.0.10",
                             "1.1.0", "2.0.0", "10.0.0"};
    // Compares each version with each, itself included, in both directions: 14 versions make 196
    // pairs. Comparing as text would put beta.11 before beta.2 and 10.0.0 before 2.0.0.
    for (std::size_t i = 0; i < std::size(ordered); ++i)
        for (std::size_t j = 0; j < std::size(ordered); ++j) {
            auto a = agg::parse_semver(ordered[i]), b = agg::parse_semver(ordered[j]);
            // An ASSERT, because the next line dereferences both.
            ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[j];
            int c = agg::compare(*a, *b);
            EXPECT_EQ(c < 0, i < j) << ordered[i] << " vs " << ordered[j];
            EXPECT_EQ(c == 0, i == j) << ordered[i] << " vs " << ordered[j];
        }
    // Build metadata after "+" has no part in the ranking.
    EXPECT_EQ(agg::compare(*agg::parse_semver("1.0.1+build.5"), *agg::parse_semver("1.0.1")), 0);
    // Numbers may not have leading zeros, in the pre-release part either, and nothing is trimmed
    // or filled in: "1.0" and " 1.0.1" both fail.
    for (const char* bad : {"1.0", "1.0.1.2", "01.0.1", "1.0.01", "v1.0.1", "1.0.1-", "1.0.1-01", "1.0.1+", "1..1", "a.b.c",
                            "1.0.1-al_pha", " 1.0.1", ""})
        EXPECT_FALSE(agg::parse_semver(bad).has_value()) << bad;
}

TEST(Manifest, ReadsThePlatformEntry) {
    // The other platform's entry comes first, so taking the first entry instead of the named one
    // would fail.
    const std::string platforms = R"({"version":"1.2.0","notes":"Novita'","pub_date":"2026-03-01T23:30:00-02:00",
        "platforms":{"windows-x86_64":{"url":"https://d.test/w.exe","signature":"c2ln"},
                     "linux-x86_64":{"url":"https://d.test/ventora-studio","signature":"bGludXg="}}})";
    auto m = agg::parse_manifest(platforms, "linux-x86_64");
    ASSERT_TRUE(m.has_value()) << m.error().message;
    EXPECT_EQ(m->version, "1.2.0");
    EXPECT_EQ(m->notes, "Novita'");
    EXPECT_EQ(m->pub_date, "2026-03-01T23:30:00-02:00");
    EXPECT_EQ(m->url, "https://d.test/ventora-studio");
    EXPECT_EQ(m->signature, "bGludXg=");

    // Without "platforms" the address and signature at the top level are used. Missing notes and
    // date stay unset and are no error.
    auto top = agg::parse_manifest(R"({"version":"2.0.0","url":"https://d.test/p","signature":"cw=="})", "linux-x86_64");
    ASSERT_TRUE(top.has_value()) << top.error().message;
    EXPECT_EQ(top->url, "https://d.test/p");
    EXPECT_FALSE(top->notes.has_value());
    EXPECT_FALSE(top->pub_date.has_value());
}

TEST(Manifest, RefusesWhatIsNotAManifest) {
    // "platform" means a sound manifest that offers nothing for this platform; "manifest" means
    // the content itself is wrong. An entry that exists but lacks its signature is therefore
    // "manifest".
    const struct {
        const char* name;
        const char* body;
        const char* code;  // "manifest" or "platform"
    } cases[] = {
        {"not JSON", "{version: 1", "manifest"},
        {"array", "[1,2]", "manifest"},
        {"no version", R"({"url":"https://d.test/p","signature":"s"})", "manifest"},
        {"version not semantic", R"({"version":"1.2","url":"https://d.test/p","signature":"s"})", "manifest"},
        {"version a number", R"({"version":2,"url":"https://d.test/p","signature":"s"})", "manifest"},
        {"notes not text", R"({"version":"1.2.0","notes":5,"url":"https://d.test/p","signature":"s"})", "manifest"},
        {"bad date", R"({"version":"1.2.0","pub_date":"2026-02-30T00:00:00Z","url":"https://d.test/p","signature":"s"})", "manifest"},
        {"date without offset", R"({"version":"1.2.0","pub_date":"2026-02-03T00:00:00","url":"https://d.test/p","signature":"s"})", "manifest"},
        {"no platform entry", R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://d.test/w","signature":"s"}}})", "platform"},
        {"nothing to install", R"({"version":"1.2.0"})", "platform"},
        {"entry without signature", R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://d.test/p"}}})", "manifest"},
        {"package over http", R"({"version":"1.2.0","url":"http://d.test/p","signature":"s"})", "manifest"},
        {"platforms not an object", R"({"version":"1.2.0","platforms":[]})", "manifest"},
    };
    for (const auto& c : cases) {
        auto m = agg::parse_manifest(c.body, "linux-x86_64");
        // Stops the test here if parsing succeeded, since error() may be read only on a failure.
        ASSERT_FALSE(m.has_value()) << c.name;
        EXPECT_EQ(m.error().code, c.code) << c.name << ": " << m.error().message;
        EXPECT_FALSE(m.error().message.empty());
    }
}

TEST(Manifest, Rfc3339TimeStamps) {
    // Accepted: 29 February in a leap year, a small t and z, a space in place of the T, fractions
    // of a second, and a leap second (60).
    for (const char* ok : {"2026-01-31T10:00:00Z", "2024-02-29T00:00:00+01:00", "2026-01-31t10:00:00.123456z",
                           "2026-01-31 10:00:00-05:30", "2026-12-31T23:59:60Z"})
        EXPECT_TRUE(agg::valid_rfc3339(ok)) << ok;
    // Refused among others: 29 February 2023, hour 24, missing seconds, a point with no digits
    // after it, and an offset without its colon.
    for (const char* bad : {"2026-01-31", "2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-31T24:00:00Z",
                            "2026-01-31T10:00Z", "2026-01-31T10:00:00.Z", "2026-01-31T10:00:00+0100", "26-01-31T10:00:00Z"})
        EXPECT_FALSE(agg::valid_rfc3339(bad)) << bad;
}

TEST(UpdateInfo, FourKeysInOrderAndNewerOnly) {
    // In UTC this moment is already 01:30 on 2 March. The expected "2026-03-01" shows that the day
    // is taken as written, without conversion.
    agg::Manifest m{"1.2.0", "Note", "2026-03-01T23:30:00-02:00", "https://d.test/p", "c2ln"};
    auto u = agg::newer_update(m, "1.0.1");
    ASSERT_TRUE(u.has_value());
    auto j = agg::update_info(*u);
    // Compared as text so that the order of the keys counts too; it is not alphabetical.
    EXPECT_EQ(j.dump(), R"({"versione":"1.2.0","attuale":"1.0.1","note":"Note","data":"2026-03-01"})");

    m.notes.reset();
    m.pub_date.reset();
    // Unset fields are written as null, so the four keys are present either way.
    EXPECT_EQ(agg::update_info(*agg::newer_update(m, "1.0.1")).dump(),
              R"({"versione":"1.2.0","attuale":"1.0.1","note":null,"data":null})");

    // 1.0.1+other ranks equal to 1.0.1 and 1.0.1-rc.1 below it, so neither is an update.
    for (const char* same_or_older : {"1.0.1", "1.0.0", "1.0.1+other", "1.0.1-rc.1"}) {
        m.version = same_or_older;
        EXPECT_FALSE(agg::newer_update(m, "1.0.1").has_value()) << same_or_older;
    }
    // A pre-release of a later version does count as newer.
    m.version = "1.0.2-beta.1";
    EXPECT_TRUE(agg::newer_update(m, "1.0.1").has_value());
}

// The export's text, byte for byte, as the page receives it from the crm
// command: an empty studio, the studio of the backup tests (the bytes are
// kept in tests/fixtures/backup) and a larger studio seeded with every kind
// of stored value the export must write (texts that need escapes, texts that
// are not valid UTF-8, floating values, blobs, the extreme integers), whose
// text is kept as its SHA-256 digest and length. The expected bytes were
// written by the export that built the whole document as one JSON value.
#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "crm/backup/large_studio.h"
#include "crm/insights/import_property.h"
#include "crm/insights/insights_fixture.h"
#include "support/store_support.h"

namespace vt::test::crm {
namespace {

std::string sha256_hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", md[i]);
        out += hex;
    }
    return out;
}

class ExportBytes : public Insights {
protected:
    // The answer's text as the command layer hands it to the page.
    std::string page_text() {
        const commands::Outcome o = call(app_, "crm", {{"cmd", "crm_export"}, {"args", nullptr}});
        EXPECT_TRUE(o.ok) << o.dump();
        return o.dump();
    }
};

TEST_F(ExportBytes, AnEmptyStudio) {
    EXPECT_EQ(page_text(),
              R"({"tables":{"agenda_exceptions":[],"agenda_series":[],"crm_bookings":[],"crm_courses":[],)"
              R"("crm_devices":[],"crm_instructors":[],"crm_rooms":[],"crm_settings":[)"
              R"({"key":"checkin_attendance_enabled","value":"0"},{"key":"checkin_attendance_since","value":""},)"
              R"({"key":"checkin_pin_enabled","value":"1"},{"key":"checkin_port","value":"8787"},)"
              R"({"key":"checkin_tablet_enabled","value":"0"},{"key":"enrollment_fee_cents","value":"0"}],)"
              R"("crm_visits":[],"medical_certificates":[],"members":[],"plans":[],"subscription_suspensions":[],)"
              R"("subscriptions":[]},"version":4})");
}

TEST_F(ExportBytes, TheStudioOfTheBackupTests) {
    sql(import_property::kSeedSql);
    const std::string expected = read_file_bytes(std::filesystem::path(VT_TEST_FIXTURES) / "backup" / "seeded_export.json");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(page_text(), expected);
}

TEST_F(ExportBytes, ALargerStudioWithEveryKindOfValue) {
    sql(kLargeStudioSql);
    const std::string text = page_text();
    EXPECT_EQ(text.size(), 6684649u);
    EXPECT_EQ(sha256_hex(text), "bc4d70468a26e774f18f32feb87e5a9b444a72bd13c16935ad66f6e2219f08da");
}

}  // namespace
}  // namespace vt::test::crm

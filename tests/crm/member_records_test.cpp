// The records of the members side, each declared once: decoding of the
// argument and input records (object and array forms, defaults, nones and
// the reader's failure texts), the encoding of the result records (nulls,
// omitted keys, sorted keys), and the rows declared before their handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "crm/args.h"
#include "crm/insights/records.h"
#include "crm/members/records.h"
#include "crm/plans/records.h"
#include "crm/subscriptions/member_rows.h"
#include "crm/subscriptions/records.h"
#include "members_fixture.h"

namespace vt::test::crm {
namespace {

namespace c = vt::crm;

// Turns one decoding attempt into a comparable string: the failure text when the record is
// refused, "ok" when it is accepted. As a template it gives one function per record type, all with
// the same signature, which is what lets the table below hold different records side by side. The
// argument must be well-formed JSON, because json::parse throws on broken text before the decoder
// is reached.
template <class R>
std::string failure(const char* text) {
    // The decoded record is dropped at the end; this helper looks at acceptance alone, and the
    // values that land in the fields are checked by DecodedDefaultsAndNones.
    R r{};
    // decode_record answers something that is empty on success and holds the message on failure.
    // The message is bare here; the rows tested at the end put "argomenti non validi: " in front
    // of the same texts.
    auto err = c::decode_record(json::parse(text), r);
    return err ? *err : std::string("ok");
}

// Pins the exact failure texts for both argument forms. An object lacking a required key names the
// field, while a short array reports a length that is the position of the first missing element
// without a default, not the array's size: Suspend given [1, "d"] fills position 2 (reason) with
// its default and fails at position 3 (today), hence "invalid length 3". Unknown object keys are
// ignored, as the Id case shows, but surplus array elements are refused.
TEST(MemberRecords, DecodingFailuresPerRecord) {
    struct Case {
        // A plain pointer to one instance of the failure template, so a row chooses its record
        // type by naming the instance.
        std::string (*decode)(const char*);
        const char* args;
        const char* expected;
    };
    // The two forms differ for optional fields. Link accepts [3, null] but refuses [3], and Cancel
    // refuses [1, "d", ""] at position 3, its refundCents, although the object form may leave that
    // key out. A null is accepted where the field can be none, such as email, and refused where
    // the default is a value, such as notes or active. Numbers are not converted: 1500.0 and
    // "1500" both fail for an i64.
    const Case cases[] = {
        // MemberInput: nothing required, shorter arrays take the defaults
        {&failure<c::MemberInput>, "{}", "ok"},
        {&failure<c::MemberInput>, "[]", "ok"},
        {&failure<c::MemberInput>, "[\"Anna\", \"Rossi\"]", "ok"},
        {&failure<c::MemberInput>, "{\"email\": null, \"firstName\": \"A\"}", "ok"},
        {&failure<c::MemberInput>, "{\"firstName\": null}", "invalid type: null, expected a string"},
        {&failure<c::MemberInput>, "{\"notes\": null}", "invalid type: null, expected a string"},
        {&failure<c::MemberInput>, "{\"birthDate\": 19800101}", "invalid type: integer `19800101`, expected a string"},
        {&failure<c::MemberInput>, "[\"a\",\"b\",null,null,null,null,null,null,null,null,null,\"\",null,1]",
         "invalid length 14, expected fewer elements in array"},
        {&failure<c::MemberInput>, "null", "invalid type: null, expected struct MemberInput"},
        // PlanInput
        {&failure<c::PlanInput>, "{}", "missing field `name`"},
        {&failure<c::PlanInput>, "{\"name\": \"M\", \"durationN\": 1}", "missing field `priceCents`"},
        {&failure<c::PlanInput>, "[\"M\", 1, 1]", "invalid length 3, expected struct PlanInput with 6 elements"},
        {&failure<c::PlanInput>, "[\"M\", 1, 1, \"day\"]", "ok"},
        {&failure<c::PlanInput>, "[\"M\", 1, 1, \"day\", false, null]", "ok"},
        {&failure<c::PlanInput>, "[\"M\", 1500.0, 1, \"day\"]", "invalid type: floating point `1500.0`, expected i64"},
        {&failure<c::PlanInput>, "[\"M\", \"1500\", 1, \"day\"]", "invalid type: string \"1500\", expected i64"},
        {&failure<c::PlanInput>, "{\"name\": \"M\", \"priceCents\": 1, \"durationN\": 1, \"durationUnit\": \"day\", \"active\": null}",
         "invalid type: null, expected a boolean"},
        // CertificateInput, CertArg
        {&failure<c::CertificateInput>, "{\"expiresOn\": \"x\"}", "missing field `kind`"},
        {&failure<c::CertificateInput>, "[\"agonistico\"]", "invalid length 1, expected struct CertificateInput with 2 elements"},
        {&failure<c::CertArg>, "{\"input\": {}, \"memberId\": 1}", "missing field `kind`"},
        {&failure<c::CertArg>, "{\"input\": null, \"memberId\": 1}", "invalid type: null, expected struct CertificateInput"},
        {&failure<c::CertArg>, "[1]", "invalid length 1, expected struct CertArg with 2 elements"},
        // SellInput, Sell
        {&failure<c::SellInput>, "{}", "missing field `memberId`"},
        {&failure<c::SellInput>, "[1, 2, \"2024-01-01\"]", "ok"},
        {&failure<c::SellInput>, "[1, 2]", "invalid length 2, expected struct SellInput with 4 elements"},
        {&failure<c::SellInput>, "{\"memberId\": 1, \"planId\": 2, \"startDate\": \"d\", \"enrollmentFeeCents\": null}", "ok"},
        {&failure<c::Sell>, "{\"input\": [1, 2, \"d\"]}", "missing field `today`"},
        {&failure<c::Sell>, "{\"today\": \"t\"}", "missing field `input`"},
        // IdMaybeToday, IdToday, Id
        {&failure<c::IdMaybeToday>, "[5]", "ok"},
        {&failure<c::IdMaybeToday>, "[]", "invalid length 0, expected struct IdMaybeToday with 2 elements"},
        {&failure<c::IdMaybeToday>, "{\"id\": 5, \"today\": null}", "ok"},
        {&failure<c::IdMaybeToday>, "{\"id\": 5, \"today\": 3}", "invalid type: integer `3`, expected a string"},
        {&failure<c::IdToday>, "[5]", "invalid length 1, expected struct IdToday with 2 elements"},
        {&failure<c::IdToday>, "{\"id\": 5}", "missing field `today`"},
        {&failure<c::Id>, "{\"id\": -1, \"today\": [1]}", "ok"},
        // ListArg, Search
        {&failure<c::ListArg>, "{\"includeArchived\": null}", "invalid type: null, expected a boolean"},
        {&failure<c::Search>, "{\"today\": \"t\"}", "ok"},
        {&failure<c::Search>, "{\"text\": null, \"today\": \"t\"}", "invalid type: null, expected a string"},
        {&failure<c::Search>, "{\"text\": \"x\"}", "missing field `today`"},
        {&failure<c::Search>, "[\"x\", true]", "invalid length 2, expected struct Search with 3 elements"},
        // Link, AthleteKey
        {&failure<c::Link>, "[3, null]", "ok"},
        {&failure<c::Link>, "[3]", "invalid length 1, expected struct Link with 2 elements"},
        {&failure<c::AthleteKey>, "{}", "missing field `athleteKey`"},
        // Window
        {&failure<c::Window>, "{\"today\": \"t\", \"days\": 30.5}", "invalid type: floating point `30.5`, expected i64"},
        {&failure<c::Window>, "{\"today\": \"t\", \"days\": \"30\"}", "invalid type: string \"30\", expected i64"},
        {&failure<c::Window>, "[\"t\"]", "invalid length 1, expected struct Window with 2 elements"},
        // Renew, Suspend, Resume, Cancel
        {&failure<c::Renew>, "{\"id\": 1, \"mode\": \"fromEnd\", \"today\": \"t\"}", "ok"},
        {&failure<c::Renew>, "[1, \"fromEnd\", \"t\"]", "invalid type: string \"t\", expected i64"},
        {&failure<c::Renew>, "[1, \"fromEnd\", null, \"t\"]", "ok"},
        {&failure<c::Renew>, "{\"id\": 1, \"today\": \"t\"}", "missing field `mode`"},
        {&failure<c::Suspend>, "{\"id\": 1, \"fromDate\": \"d\", \"today\": \"t\"}", "ok"},
        {&failure<c::Suspend>, "{\"id\": 1, \"fromDate\": \"d\", \"reason\": null, \"today\": \"t\"}",
         "invalid type: null, expected a string"},
        {&failure<c::Suspend>, "[1, \"d\"]", "invalid length 3, expected struct Suspend with 4 elements"},
        {&failure<c::Resume>, "{\"id\": 1, \"today\": \"t\"}", "missing field `toDate`"},
        {&failure<c::Cancel>, "{\"id\": 1, \"cancelledOn\": \"d\", \"today\": \"t\"}", "ok"},
        {&failure<c::Cancel>, "[1, \"d\", \"\", 0, \"t\"]", "ok"},
        {&failure<c::Cancel>, "[1, \"d\", \"\"]", "invalid length 3, expected struct Cancel with 5 elements"},
        {&failure<c::Cancel>, "{\"id\": 1, \"cancelledOn\": \"d\", \"refundCents\": 1e2, \"today\": \"t\"}",
         "invalid type: floating point `100.0`, expected i64"},
        // MonthRange, TodayOnly, Import
        {&failure<c::MonthRange>, "{\"from\": \"2024-01\", \"to\": \"2024-02\"}", "missing field `today`"},
        {&failure<c::MonthRange>, "[\"2024-01\", \"2024-02\"]", "invalid length 2, expected struct MonthRange with 3 elements"},
        {&failure<c::TodayOnly>, "[]", "invalid length 0, expected struct TodayOnly with 1 element"},
        {&failure<c::Import>, "{\"data\": null}", "ok"},
        {&failure<c::Import>, "{}", "missing field `data`"},
        // Generic wrappers describe the inner record's failures by the inner record.
        {&failure<c::Input<c::MemberInput>>, "{\"input\": 1}", "invalid type: integer `1`, expected struct MemberInput"},
        {&failure<c::IdInput<c::PlanInput>>, "[1, [\"M\", 1, 1]]", "invalid length 3, expected struct PlanInput with 6 elements"},
        {&failure<c::IdInput<c::MemberInput>>, "[1, [], 2]", "invalid length 3, expected fewer elements in array"},
    };
    // The left side is a std::string, so this compares contents rather than pointers. The
    // arguments are streamed as the label because many rows share the same expected text, and
    // EXPECT lets the remaining rows run after a mismatch.
    for (const auto& k : cases) EXPECT_EQ(k.decode(k.args), k.expected) << k.args;
}

// Complements the failure table by looking at what accepted arguments become, above all where a
// field that was not sent ends up as an empty text, a preset value or none.
TEST(MemberRecords, DecodedDefaultsAndNones) {
    // Two elements fill the first two fields by position and the rest take their defaults. The
    // default depends on the field: notes becomes an empty string while email becomes none, and
    // the encoder later keeps that difference as "" against null.
    auto m = c::parse_args<c::MemberInput>(json::parse(R"(["Anna", "Rossi"])"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->first_name, "Anna");
    EXPECT_EQ(m->last_name, "Rossi");
    EXPECT_EQ(m->notes, "");
    EXPECT_EQ(m->email, std::nullopt);

    // Leaving out active means true, so a plan is active unless the caller says otherwise, whereas
    // a missing entries stays none instead of becoming 0.
    auto p = c::parse_args<c::PlanInput>(json::parse(R"({"name":"M","priceCents":1,"durationN":1,"durationUnit":"day"})"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->active);
    EXPECT_EQ(p->entries, std::nullopt);

    // The missing reason becomes an empty text, not none; an explicit null for the same key is
    // refused in the table above.
    auto s = c::parse_args<c::Suspend>(json::parse(R"({"id":1,"fromDate":"d","today":"t"})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->reason, "");

    // The null in the fourth place cannot be dropped in the array form: today is fifth, and
    // without the placeholder "t" would be read as the refund.
    auto x = c::parse_args<c::Cancel>(json::parse(R"([1, "d", " r ", null, "t"])"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->reason, " r ");  // taken as sent; the handler trims
    EXPECT_EQ(x->refund_cents, std::nullopt);

    // The smallest 64-bit value must arrive exactly, so it may not pass through a double. It also
    // shows that the decoder sets no range for days; the 0-366 limit is applied later, by the row.
    auto w = c::parse_args<c::Window>(json::parse(R"({"today":"t","days":-9223372036854775808})"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->days, std::numeric_limits<std::int64_t>::min());
}

// Checks the shape of the answers: which missing values are written as null, which keys disappear,
// and the key order of the text. Where dump() is compared, the whole text must match byte for
// byte.
TEST(MemberRecords, EncodingOfTheResults) {
    c::Member m;
    m.id = 3;
    m.first_name = "Anna";
    m.last_name = "Rossi";
    m.created_at = "2024-01-01T00:00:00Z";
    json mj = c::encode(m);
    // The count proves that fields without a value still have a key, since only the names, id and
    // creation time were set here. Adding a field to the encoded member changes this number.
    EXPECT_EQ(mj.size(), 16u);
    EXPECT_TRUE(mj["birthDate"].is_null());
    EXPECT_EQ(mj["notes"], "");
    EXPECT_TRUE(mj["archivedAt"].is_null());
    // Encoding an empty optional record gives a bare null, not an object full of nulls.
    EXPECT_EQ(c::encode(std::optional<c::Member>{}), json(nullptr));

    c::SubscriptionView v;
    // A suspension whose end is none stands for the open case, and its toDate must appear as null
    // rather than be left out.
    v.suspensions = {c::Suspension{1, "2024-01-01", std::nullopt, ""}};
    json vj = c::encode(v);
    // Counted while entries is still none, so the 21 keys include it as null.
    EXPECT_EQ(vj.size(), 21u);
    EXPECT_TRUE(vj["entries"].is_null());
    EXPECT_TRUE(vj["suspensions"][0]["toDate"].is_null());
    // The positions are total, used, remaining and exhaustedOn, as the text below confirms: 10
    // entries, 3 used, 7 left, and no exhaustion date, which is written as null.
    v.entries = c::EntriesUsage{10, 3, 7, std::nullopt};
    EXPECT_EQ(c::encode(v)["entries"].dump(), R"({"exhaustedOn":null,"remaining":7,"total":10,"used":3})");

    // Omitted keys of the activity signals.
    EXPECT_EQ(c::encode(c::ActivitySignal{"inactive", std::nullopt, std::nullopt, 12}).dump(), R"({"days":12,"kind":"inactive"})");
    // The mirror of the case above: recent and previous are present and days is none, so days is
    // missing from the text instead of being null.
    EXPECT_EQ(c::encode(c::ActivitySignal{"visits_drop", 2, 9, std::nullopt}).dump(),
              R"({"kind":"visits_drop","previous":9,"recent":2})");
    // Both conventions meet in one record: athleteKey and phone are none and appear as null, while
    // the nested signal drops its empty keys. Its days of 0 is kept, because a key is omitted for
    // having no value and not for being zero.
    c::AtRiskMember r{7, "Rossi Anna", std::nullopt, std::nullopt, "2024-03-31", {{"expiring", std::nullopt, std::nullopt, 0}}};
    EXPECT_EQ(c::encode(r).dump(),
              R"({"athleteKey":null,"memberId":7,"memberName":"Rossi Anna","phone":null,"signals":[{"days":0,"kind":"expiring"}],)"
              R"("subscriptionEnd":"2024-03-31"})");

    // The report's rates: none and non-finite numbers are null.
    c::MonthlyReport mr;
    mr.month = "2024-03";
    // JSON has no notation for NaN. The check below asks the encoded value itself whether it is
    // null, so the encoder has to make the replacement; relying on dump() to print null would not
    // pass.
    mr.lesson_fill_pct = std::numeric_limits<double>::quiet_NaN();
    // 62.5 has an exact binary representation, so the equality below needs no tolerance.
    mr.avg_minutes = 62.5;
    json rj = c::encode(mr);
    // The unset rates count among the 17 keys, so a month without data answers the same shape as a
    // full one.
    EXPECT_EQ(rj.size(), 17u);
    EXPECT_TRUE(rj["renewalRate"].is_null());
    EXPECT_TRUE(rj["lessonFillPct"].is_null());
    EXPECT_EQ(rj["avgMinutes"], 62.5);

    // Lists and the nested records.
    c::MemberRow row{m, std::nullopt, std::nullopt};
    // The nested member must equal the one encoded on its own, so a change to the member's
    // encoding carries over to the rows that contain it.
    EXPECT_EQ(c::encode(row)["member"], mj);
    EXPECT_TRUE(c::encode(row)["current"].is_null());
    // The history is an empty list and must be answered as [], so a reader can loop over it
    // without testing for null.
    c::MemberOverview ov{m, std::nullopt, v, {}};
    EXPECT_EQ(c::encode(ov)["history"], json::array());
    // The first list is upcoming and the second is missing, yet the text shows missing first
    // because keys are sorted. The entry has no certificate, which is written as null beside the
    // member summary.
    c::ExpiringCertificates ec{{}, {c::ExpiringCertificate{c::MemberSummary{3, "Anna", "Rossi", std::nullopt}, std::nullopt}}};
    EXPECT_EQ(c::encode(ec).dump(),
              R"({"missing":[{"certificate":null,"member":{"firstName":"Anna","id":3,"lastName":"Rossi","phone":null}}],"upcoming":[]})");
    c::ExpiringSubscriptions es;
    EXPECT_EQ(c::encode(es).dump(), R"({"expired":[],"upcoming":[]})");
    // The rules are held as a JSON tree and come out as a nested object, not as quoted text. The
    // key x shows that content beyond entries passes through untouched.
    c::Plan plan{1, "M", 100, 1, "month", json::parse(R"({"entries":5,"x":[1]})"), false};
    EXPECT_EQ(c::encode(plan).dump(),
              R"({"active":false,"durationN":1,"durationUnit":"month","id":1,"name":"M","priceCents":100,"rules":{"entries":5,"x":[1]}})");
}

// The rows of the members and neighbouring areas decode and parse their
// dates before their handlers look at the database.
TEST_F(MembersArea, RowsDecodeAndParseTheirDatesBeforeTheirHandlers) {
    struct Case {
        const char* cmd;
        // Double braces around key and value pairs build a JSON object. The cases without keys
        // spell out json::object() or json::array(), because empty braces here would make a null.
        json args;
        AppError expected;
    };
    // Several rows carry two faults to fix the order of the checks. A text in days beats the bad
    // date "x", since decoding comes first; days of 400 with the same "x" reports the date, so the
    // window limit comes after it; a bad from is reported before a bad to. The member-not-found
    // rows pass decoding and dates and reach the lookup, which finds nothing because no case
    // creates a member.
    const Case cases[] = {
        {"crm_member_search", json::object(), {"crm/invalid-input", "argomenti non validi: missing field `today`"}},
        {"crm_member_search", {{"today", "2024-13-01"}}, {"crm/invalid-date", "data non valida in today: \u00AB2024-13-01\u00BB"}},
        {"crm_member_overview", {{"id", 1}}, {"crm/invalid-input", "argomenti non validi: missing field `today`"}},
        {"crm_member_overview", {{"id", 1}, {"today", "2024-03-10"}}, {"crm/member-not-found", "iscritto inesistente"}},
        {"crm_certificates_expiring", {{"today", "x"}, {"days", "30"}},
         {"crm/invalid-input", "argomenti non validi: invalid type: string \"30\", expected i64"}},
        {"crm_certificates_expiring", {{"today", "x"}, {"days", 400}}, {"crm/invalid-date", "data non valida in today: \u00ABx\u00BB"}},
        {"crm_subscriptions_expiring", {{"today", "2024-03-10"}, {"days", 367}},
         {"crm/invalid-input", "finestra fuori dai limiti (0-366 giorni)"}},
        {"crm_report_monthly", {{"from", "2024-1"}, {"to", "x"}, {"today", "2024-03-10"}},
         {"crm/invalid-input", "mese non valido in from: \u00AB2024-1\u00BB"}},
        {"crm_report_monthly", {{"from", "2024-01"}, {"to", "2024-02"}, {"today", ""}},
         {"crm/invalid-date", "data non valida in today: \u00AB\u00BB"}},
        {"crm_report_at_risk", json::array(), {"crm/invalid-input", "argomenti non validi: invalid length 0, expected struct TodayOnly with 1 element"}},
        {"crm_member_delete", {{"id", 1}, {"today", "2024-02-30"}}, {"crm/invalid-date", "data non valida in today: \u00AB2024-02-30\u00BB"}},
        {"crm_member_delete", {{"id", 1}}, {"crm/member-not-found", "iscritto inesistente"}},
        {"crm_import", json::object(), {"crm/invalid-input", "argomenti non validi: missing field `data`"}},
        {"crm_import", {{"data", nullptr}}, {"crm/invalid-input", "versione del backup CRM sconosciuta"}},
    };
    // Code and message are both given in each expected error, so a change to an Italian text shows
    // up here as well as a change of code.
    for (const auto& k : cases) EXPECT_EQ(fails(k.cmd, k.args), k.expected) << k.cmd << " " << k.args.dump();
}

}  // namespace
}  // namespace vt::test::crm

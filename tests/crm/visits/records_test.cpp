// The records of visits, credentials and devices: decoding of the visit,
// day, member-visits, member and PIN arguments; the visit sources; the
// encoding of visits, a day's visits, a registration, credentials and
// devices.
#include <gtest/gtest.h>

#include "crm/checkin/records.h"
#include "crm/decode_cases.h"
#include "crm/devices/records.h"
#include "crm/visits/records.h"

namespace vt::test::crm {
namespace {

using vt::crm::json;
using namespace vt::crm;

constexpr const char* kAt = "2026-03-04T18:05:09";

// Each case holds the input, the expected error text ("" when decoding must succeed) and the
// decoded fields to compare, which need not be all of them.
TEST(CrmVisitRecords, Arguments) {
    // The three identifiers may be null or missing, and an empty code stays an empty string
    // instead of turning into null. The source and the time are required and may not be null.
    // Decoding does not check that exactly one identifier is given; the command does that later.
    check_decoding<VisitArg>({
        {json{{"memberId", 12}, {"code", nullptr}, {"source", "reception"}, {"at", kAt}}, "",
         {{"memberId", 12}, {"code", nullptr}, {"pin", nullptr}}},
        {json{{"code", ""}, {"source", "qr"}, {"at", kAt}}, "", {{"code", ""}}},
        {json{{"pin", 123456}, {"source", "pin"}, {"at", kAt}}, "invalid type: integer `123456`, expected a string"},
        {json{{"memberId", 12}, {"source", "qr"}, {"at", nullptr}}, "invalid type: null, expected a string"},
        {json{{"memberId", 12}, {"source", nullptr}, {"at", kAt}}, "invalid type: null, expected a string"},
        {json{{"memberId", 12}, {"at", kAt}}, "missing field `source`"},
        // the three identifiers keep their place in the array form
        {json::array({nullptr, nullptr, "qr", kAt}), "invalid length 4, expected struct VisitArg with 5 elements"},
        {json::array({nullptr, nullptr, nullptr, "qr", kAt}), "", {{"source", "qr"}, {"memberId", nullptr}}},
        {json::array({nullptr, nullptr, nullptr, "qr", kAt, 1}), "invalid length 6, expected fewer elements in array"},
        {json::array(), "invalid length 0, expected struct VisitArg with 5 elements"},
    });
    check_decoding<DateArg>({
        {json{{"date", "2026-02-30"}}, "", {{"date", "2026-02-30"}}},  // the dispatch parses it
        {json{{"date", nullptr}}, "invalid type: null, expected a string"},
        {json::object(), "missing field `date`"},
        {json::array({"a", "b"}), "invalid length 2, expected fewer elements in array"},
        {json::array(), "invalid length 0, expected struct DateArg with 1 element"},
    });
    // In the object form a missing limit reads as null, but the array form has to hold its place:
    // [7] is refused and [7, null] is accepted. A fractional limit is an error and is not cut down
    // to 5.
    check_decoding<VisitsOfArg>({
        {json{{"memberId", 7}}, "", {{"limit", nullptr}}},  // the dispatch gives 20
        {json{{"memberId", 7}, {"limit", 5}}, "", {{"limit", 5}}},
        {json{{"memberId", 7}, {"limit", 5.5}}, "invalid type: floating point `5.5`, expected i64"},
        {json{{"memberId", nullptr}}, "invalid type: null, expected i64"},
        {json::array({7}), "invalid length 1, expected struct VisitsOfArg with 2 elements"},
        {json::array({7, nullptr}), "", {{"memberId", 7}, {"limit", nullptr}}},
    });
    // Unknown keys are ignored, so "id" neither disturbs memberId nor stands in for it. Numbers
    // written as strings are not converted.
    check_decoding<MemberId>({
        {json{{"memberId", 7}, {"id", 8}}, "", {{"memberId", 7}}},
        {json{{"id", 8}}, "missing field `memberId`"},
        {json{{"memberId", "7"}}, "invalid type: string \"7\", expected i64"},
        {json::array({7, 8}), "invalid length 2, expected fewer elements in array"},
    });
    // The PIN is text, which keeps the leading zero of "0123".
    check_decoding<MemberPin>({
        {json{{"memberId", 7}, {"pin", "0123"}}, "", {{"pin", "0123"}}},  // the handler wants six digits
        {json{{"memberId", 7}, {"pin", nullptr}}, "invalid type: null, expected a string"},
        {json::array({7}), "invalid length 1, expected struct MemberPin with 2 elements"},
    });
}

TEST(CrmVisitRecords, SourcesAreExact) {
    EXPECT_EQ(find_word(kVisitSources, "reception"), VisitSource::Reception);
    EXPECT_EQ(find_word(kVisitSources, "qr"), VisitSource::Qr);
    EXPECT_EQ(find_word(kVisitSources, "pin"), VisitSource::Pin);
    // Words match exactly: no case folding, no trimming, and an unknown or empty word finds
    // nothing.
    for (const char* bad : {"QR", "Pin", " qr", "tablet", ""}) EXPECT_FALSE(find_word(kVisitSources, bad)) << bad;
}

// The fields are filled by position: id 11, member 7, time, direction, source, no device, no
// warnings. A change in the order of the Visit fields has to be followed here.
Visit a_visit() { return Visit{11, 7, kAt, "in", "qr", std::nullopt, {}}; }

TEST(CrmVisitRecords, Results) {
    // Comparing the whole text works because the keys come out in alphabetical order. It also
    // shows that a missing device is written as null and not left out.
    EXPECT_EQ(encode(a_visit()).dump(),
              R"({"at":"2026-03-04T18:05:09","deviceId":null,"direction":"in","id":11,"memberId":7,"source":"qr","warnings":[]})");

    VisitWithMember vm{a_visit(), "Rossi Anna", std::nullopt};
    DayVisits day{{vm}, {vm}};
    // The same visit goes into both lists, so each list is seen to carry the nested visit and the
    // member's data.
    json d = encode(day);
    EXPECT_EQ(d["visits"][0]["visit"]["id"], 11);
    EXPECT_EQ(d["inside"][0]["memberName"], "Rossi Anna");
    EXPECT_TRUE(d["inside"][0]["phone"].is_null());

    // The warnings of the registration and those of the visit are separate lists. They differ here
    // on purpose, one holding "certificate" and the other empty, to show that the encoder writes
    // each from its own field.
    VisitRegistration reg{a_visit(), MemberSummary{7, "Anna", "Rossi", "333"}, "in", {"certificate"}, false};
    EXPECT_EQ(encode(reg).dump(),
              R"({"direction":"in","duplicate":false,"member":{"firstName":"Anna","id":7,"lastName":"Rossi","phone":"333"},)"
              R"("visit":{"at":"2026-03-04T18:05:09","deviceId":null,"direction":"in","id":11,"memberId":7,"source":"qr",)"
              R"("warnings":[]},"warnings":["certificate"]})");

    EXPECT_EQ(encode(CheckinCodes{"ABCDEFGHIJKLMNOPQRST", std::nullopt}).dump(),
              R"({"code":"ABCDEFGHIJKLMNOPQRST","pin":null})");
    // A member without credentials encodes as a bare null, not as an object with null fields.
    EXPECT_EQ(encode(std::optional<CheckinCodes>{}), json(nullptr));

    // By position, -2 is the clock skew, which keeps its sign, 0 the rejected count and true the
    // needsPairing flag.
    Device dev{3, "Tablet ingresso", "2026-03-01T10:00:00Z", std::nullopt, std::nullopt, -2, 0, true};
    EXPECT_EQ(encode(dev).dump(),
              R"({"clockSkewSeconds":-2,"id":3,"lastSeenAt":null,"name":"Tablet ingresso","needsPairing":true,)"
              R"("pairedAt":"2026-03-01T10:00:00Z","rejectedCount":0,"revokedAt":null})");
}

}  // namespace
}  // namespace vt::test::crm

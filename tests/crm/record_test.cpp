// The record engine: decoding of argument records in object and array form
// and encoding of result records, with records shaped like the CRM's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crm/record_engine.h"

namespace vt::test::crm {
namespace {

using vt::crm::json;
using namespace vt::crm::rec;

// The smallest record: one required integer. Its kRecord text is what the failure messages name,
// as in "expected struct Id".
struct Id {
    std::int64_t id = 0;
    static constexpr const char* kRecord = "Id";
    static constexpr auto fields() { return std::tuple{req("id", &Id::id)}; }
};

// The order of the entries in fields() is the order of the array form, so [1, "d", 2, true, "t"]
// fills the five members from seriesId to today. Swapping two entries changes what an array means
// while the object form stays the same.
struct BookingArg {
    std::int64_t series_id = 0;
    std::string occurrence_date;
    std::int64_t member_id = 0;
    bool force = false;
    std::string today;
    static constexpr const char* kRecord = "BookingArg";
    // A def field may be left out but may not be null. In the array [1, "d", 2] the missing force
    // takes its default and decoding goes on to today, which is required, so the failure speaks of
    // length 4 and not of length 3.
    static constexpr auto fields() {
        return std::tuple{req("seriesId", &BookingArg::series_id), req("occurrenceDate", &BookingArg::occurrence_date),
                          req("memberId", &BookingArg::member_id), def("force", &BookingArg::force),
                          req("today", &BookingArg::today)};
    }
};

// An opt_in_place field may be missing from an object but must hold its place in an array:
// {"memberId": 7} and [7, null] decode, while [7] fails with length 1.
struct VisitsOfArg {
    std::int64_t member_id = 0;
    std::optional<std::int64_t> limit;
    static constexpr const char* kRecord = "VisitsOfArg";
    static constexpr auto fields() {
        return std::tuple{req("memberId", &VisitsOfArg::member_id), opt_in_place("limit", &VisitsOfArg::limit)};
    }
};

// Both fields may be left out in either form, so [] and {} decode. A null in place of the whole
// record is still refused.
struct ListArg {
    bool include_archived = false;
    std::optional<std::string> today;
    static constexpr const char* kRecord = "ListArg";
    static constexpr auto fields() {
        return std::tuple{def("includeArchived", &ListArg::include_archived), opt("today", &ListArg::today)};
    }
};

struct Link {
    std::int64_t id = 0;
    std::optional<std::string> athlete_key;
    static constexpr const char* kRecord = "Link";
    static constexpr auto fields() { return std::tuple{req("id", &Link::id), opt_in_place("athleteKey", &Link::athlete_key)}; }
};

// The two def fields stand last, so an array may stop after durationUnit. The initializer of
// active is true, which lets a test tell a kept default from a plain false.
struct PlanInput {
    std::string name;
    std::int64_t price_cents = 0;
    std::int64_t duration_n = 0;
    std::string duration_unit;
    bool active = true;
    std::vector<std::string> tags;
    static constexpr const char* kRecord = "PlanInput";
    static constexpr auto fields() {
        return std::tuple{req("name", &PlanInput::name),          req("priceCents", &PlanInput::price_cents),
                          req("durationN", &PlanInput::duration_n), req("durationUnit", &PlanInput::duration_unit),
                          def("active", &PlanInput::active),       def("tags", &PlanInput::tags)};
    }
};

struct MemberInput {
    std::string first_name;
    std::optional<std::string> email;
    static constexpr const char* kRecord = "MemberInput";
    static constexpr auto fields() {
        return std::tuple{def("firstName", &MemberInput::first_name), opt("email", &MemberInput::email)};
    }
};

// The field takes any JSON value, so null counts as a value here: {"data": null} and [null]
// decode, and a failure comes only from the key being absent.
struct Import {
    json data;
    static constexpr const char* kRecord = "Import";
    static constexpr auto fields() { return std::tuple{req("data", &Import::data)}; }
};

// Decodes the text into a fresh R and gives back the failure text, or "ok" when decode_record
// reports none. The text must be well-formed JSON, because json::parse throws on anything else
// before the decoder is reached.
template <class R>
std::string failure(const char* text) {
    R r{};
    auto err = vt::crm::decode_record(json::parse(text), r);
    return err ? *err : std::string("ok");
}

// Pins the exact wording of each failure, since parse_args passes that text on inside its own
// error message. A change of wording in the decoder has to be made here too.
TEST(CrmRecords, DecodingFailuresAreDescribedAsTheReaderDoes) {
    struct Case {
        // A plain function pointer to one instantiation of failure, so that rows for different
        // record types can share one table.
        std::string (*decode)(const char*);
        const char* args;
        const char* expected;
    };
    // The integer rows mark the edges of i64. 9223372036854775807 decodes, while one more is still
    // an integer to the parser but does not fit, so it is an "invalid value" and not an "invalid
    // type". 1e3 is refused although it is a whole number, because the parser reads it as floating
    // point and the message shows 1000.0. The nested rows show that each level picks its own form:
    // [1, {...}] and [1, [...]] both reach PlanInput.
    const Case cases[] = {
        {&failure<Id>, "null", "invalid type: null, expected struct Id"},
        {&failure<Id>, "5", "invalid type: integer `5`, expected struct Id"},
        {&failure<Id>, "\"x\"", "invalid type: string \"x\", expected struct Id"},
        {&failure<Id>, "true", "invalid type: boolean `true`, expected struct Id"},
        {&failure<Id>, "{}", "missing field `id`"},
        {&failure<Id>, "{\"ID\": 5}", "missing field `id`"},
        {&failure<Id>, "{\"id \": 5}", "missing field `id`"},
        {&failure<Id>, "{\"id\": 5, \"Id\": \"x\"}", "ok"},
        {&failure<Id>, "{\"id\": 5, \"more\": [{\"a\": 1}, null]}", "ok"},
        {&failure<Id>, "{\"id\": 5.0}", "invalid type: floating point `5.0`, expected i64"},
        {&failure<Id>, "{\"id\": 1e3}", "invalid type: floating point `1000.0`, expected i64"},
        {&failure<Id>, "{\"id\": \"5\"}", "invalid type: string \"5\", expected i64"},
        {&failure<Id>, "{\"id\": null}", "invalid type: null, expected i64"},
        {&failure<Id>, "{\"id\": 9223372036854775807}", "ok"},
        {&failure<Id>, "{\"id\": -9223372036854775808}", "ok"},
        {&failure<Id>, "{\"id\": 9223372036854775808}", "invalid value: integer `9223372036854775808`, expected i64"},
        {&failure<Id>, "[5]", "ok"},
        {&failure<Id>, "[5, 6]", "invalid length 2, expected fewer elements in array"},
        {&failure<Id>, "[]", "invalid length 0, expected struct Id with 1 element"},
        // A bad value wins over a missing field; the smallest bad key wins.
        {&failure<BookingArg>, "{\"seriesId\": \"x\", \"today\": 5}", "invalid type: string \"x\", expected i64"},
        {&failure<BookingArg>, "{\"seriesId\": \"x\", \"occurrenceDate\": \"d\", \"today\": \"t\"}",
         "invalid type: string \"x\", expected i64"},
        {&failure<BookingArg>, "{\"seriesId\": 1, \"occurrenceDate\": \"d\", \"memberId\": 2, \"force\": null, \"today\": \"t\"}",
         "invalid type: null, expected a boolean"},
        {&failure<BookingArg>, "{\"seriesId\": 1, \"occurrenceDate\": \"d\", \"today\": \"t\"}", "missing field `memberId`"},
        {&failure<BookingArg>, "[1, \"d\", 2]", "invalid length 4, expected struct BookingArg with 5 elements"},
        {&failure<BookingArg>, "[1, \"d\", 2, true, \"t\"]", "ok"},
        {&failure<VisitsOfArg>, "[7]", "invalid length 1, expected struct VisitsOfArg with 2 elements"},
        {&failure<VisitsOfArg>, "[7, null]", "ok"},
        {&failure<VisitsOfArg>, "{\"memberId\": 7}", "ok"},
        {&failure<ListArg>, "[]", "ok"},
        {&failure<ListArg>, "{}", "ok"},
        {&failure<ListArg>, "null", "invalid type: null, expected struct ListArg"},
        {&failure<ListArg>, "{\"today\": 5}", "invalid type: integer `5`, expected a string"},
        {&failure<Link>, "{\"id\": 3}", "ok"},
        {&failure<Link>, "[3]", "invalid length 1, expected struct Link with 2 elements"},
        {&failure<vt::crm::Input<MemberInput>>, "{\"input\": []}", "ok"},
        {&failure<vt::crm::Input<MemberInput>>, "{\"input\": {}}", "ok"},
        {&failure<vt::crm::Input<MemberInput>>, "{}", "missing field `input`"},
        {&failure<vt::crm::Input<MemberInput>>, "[]", "invalid length 0, expected struct Input with 1 element"},
        {&failure<vt::crm::Input<MemberInput>>, "{\"input\": 1}", "invalid type: integer `1`, expected struct MemberInput"},
        {&failure<vt::crm::IdInput<PlanInput>>, "{}", "missing field `id`"},
        {&failure<vt::crm::IdInput<PlanInput>>, "[1]", "invalid length 1, expected struct IdInput with 2 elements"},
        {&failure<vt::crm::IdInput<PlanInput>>, "[1, {\"name\": \"M\"}]", "missing field `priceCents`"},
        {&failure<vt::crm::IdInput<PlanInput>>,
         "[1, {\"name\": \"M\", \"priceCents\": 1, \"durationN\": 1, \"durationUnit\": \"month\"}]", "ok"},
        {&failure<vt::crm::IdInput<PlanInput>>, "[1, [\"M\", 1, 1, \"month\"]]", "ok"},
        {&failure<vt::crm::IdInput<PlanInput>>, "[1, [\"M\", 1, 1, \"month\", true, [], 9]]",
         "invalid length 7, expected fewer elements in array"},
        {&failure<vt::crm::IdInput<PlanInput>>, "[1, [\"M\", 1, 1, \"month\", true, [\"a\", 2]]]",
         "invalid type: integer `2`, expected a string"},
        {&failure<vt::crm::IdInput<PlanInput>>, "[1, [\"M\", 1, 1, \"month\", true, null]]",
         "invalid type: null, expected a sequence"},
        {&failure<Import>, "{\"data\": null}", "ok"},
        {&failure<Import>, "{}", "missing field `data`"},
        {&failure<Import>, "[null]", "ok"},
    };
    // The argument text is printed on a mismatch because the rows share this one line and could
    // not be told apart otherwise.
    for (const auto& k : cases) EXPECT_EQ(k.decode(k.args), k.expected) << k.args;
}

TEST(CrmRecords, DecodedValuesDefaultsAndNones) {
    // The keys come in another order than fields() lists them, which must not matter in the object
    // form, and force is left out so that its default is seen below.
    auto booking = vt::crm::parse_args<BookingArg>(json::parse(R"({"today":"2026-01-02","seriesId":4,
        "occurrenceDate":"2026-01-03","memberId":-9})"));
    ASSERT_TRUE(booking);
    EXPECT_EQ(booking->series_id, 4);
    EXPECT_EQ(booking->occurrence_date, "2026-01-03");
    EXPECT_EQ(booking->member_id, -9);
    EXPECT_FALSE(booking->force);
    EXPECT_EQ(booking->today, "2026-01-02");

    // Four elements for six fields: active and tags are past the end of the array and take their
    // defaults.
    auto plan = vt::crm::parse_args<PlanInput>(json::parse(R"(["M", 100, 2, "day"])"));
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->active);
    EXPECT_TRUE(plan->tags.empty());

    // An explicit null and a missing key must give the same empty optional, so a caller cannot
    // tell the two apart after decoding.
    auto link_null = vt::crm::parse_args<Link>(json::parse(R"({"id":3,"athleteKey":null})"));
    auto link_absent = vt::crm::parse_args<Link>(json::parse(R"({"id":3})"));
    ASSERT_TRUE(link_null && link_absent);
    EXPECT_EQ(link_null->athlete_key, std::nullopt);
    EXPECT_EQ(link_absent->athlete_key, std::nullopt);

    // A json field keeps the value whole, with its nested object and mixed array, and no record
    // description is applied to it.
    auto imp = vt::crm::parse_args<Import>(json::parse(R"({"data":{"version":4,"tables":[1,"x"]}})"));
    ASSERT_TRUE(imp);
    EXPECT_EQ(imp->data, json::parse(R"({"version":4,"tables":[1,"x"]})"));

    // A key written twice holds its later value.
    auto twice = vt::crm::parse_args<Id>(json::parse(R"({"id": 1, "id": 2})"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->id, 2);

    // Through parse_args a decoding failure becomes an error with a code, and its text follows a
    // fixed prefix. The part after the prefix is the same text that failure<Id> gives for null.
    auto bad = vt::crm::parse_args<Id>(json(nullptr));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, "crm/invalid-input");
    EXPECT_EQ(bad.error().message, "argomenti non validi: invalid type: null, expected struct Id");
}

// Its optional is declared with opt, so an empty deviceId is written as null and the key stays in
// the output.
struct Visit {
    std::int64_t id = 0;
    std::optional<std::int64_t> device_id;
    std::vector<std::string> warnings;
    static constexpr const char* kRecord = "Visit";
    static constexpr auto fields() {
        return std::tuple{req("id", &Visit::id), opt("deviceId", &Visit::device_id), req("warnings", &Visit::warnings)};
    }
};

// Holds a record and a vector of records, so encoding has to recurse. Its recent field uses
// opt_omitted: when empty the key is left out, unlike the null that opt writes for deviceId in
// Visit.
struct Signal {
    std::optional<std::int64_t> recent;
    double ratio = 0;
    Visit visit;
    std::vector<Visit> others;
    static constexpr const char* kRecord = "Signal";
    static constexpr auto fields() {
        return std::tuple{opt_omitted("recent", &Signal::recent), req("ratio", &Signal::ratio), req("visit", &Signal::visit),
                          req("others", &Signal::others)};
    }
};

// Works in two passes over one Signal: first with recent empty and a finite ratio, then with
// recent set and an infinite ratio.
TEST(CrmRecords, EncodingWritesSortedKeysNullsAndOmissions) {
    Signal s;
    s.ratio = 0.5;
    // Positional initialization follows the member order of Visit: id 7, no device, one warning.
    // The entry in others below has the device and no warnings, so both states of each field are
    // written.
    s.visit = {7, std::nullopt, {"subscription"}};
    s.others = {{8, 2, {}}};
    // The keys come out sorted by name, not in fields() order: others, ratio, visit, although
    // fields() lists visit before others. There is no recent key because the optional is still
    // empty.
    EXPECT_EQ(vt::crm::encode(s).dump(),
              R"({"others":[{"deviceId":2,"id":8,"warnings":[]}],"ratio":0.5,)"
              R"("visit":{"deviceId":null,"id":7,"warnings":["subscription"]}})");
    s.recent = 3;
    // JSON has no form for infinity. The check below looks at the json value before it is turned
    // into text, so the null must already have been put there by encode.
    s.ratio = std::numeric_limits<double>::infinity();
    auto j = vt::crm::encode(s);
    EXPECT_EQ(j["recent"], 3);
    EXPECT_TRUE(j["ratio"].is_null());
    EXPECT_EQ(vt::crm::encode(std::optional<Visit>{}), json(nullptr));

    // An answer that cannot be written as JSON text is reported.
    EXPECT_FALSE(vt::crm::check_encodable(j));
    // The byte 0xff cannot occur in UTF-8. check_encodable answers with the failure text, so a
    // true result means "cannot be written" and an empty one means it can.
    EXPECT_TRUE(vt::crm::check_encodable(json(std::string("\xff"))));
}

// The writer's own verdict on a value: its failure text, none when it writes.
vt::crm::DecodeError writer_verdict(const json& v) {
    // dump() in its default mode throws on text that is not valid UTF-8. The exception's message
    // is handed back whole, so the comparisons below cover the wording and the reported position,
    // not just the fact of a failure.
    try {
        (void)v.dump();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// Uses the JSON library's own writer as the reference instead of written-out messages.
// check_encodable must agree with it in both directions: the same text for a bad string and
// nothing for a good one.
TEST(RecordEncode, CheckEncodableAnswersAsTheWriter) {
    // The text with the embedded nul needs its length of 12 spelled out (4 + 1 + 7 bytes), since a
    // plain literal would end at the nul. The rows with eight or more ASCII bytes in a row matter
    // to a scan that takes a word at a time: it must still find a bad byte right after a skipped
    // word and report the right place.
    const std::vector<std::string> texts = {
        "",
        "plain ascii longer than one word of eight",
        "Citt\xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80",                 // 2, 3 and 4 byte forms
        "\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", // edges of the valid ranges
        std::string("nul \0 inside", 12),
        "\xff",
        "abcdefgh\x80",                   // a lone continuation byte after a whole word
        "\xc3",                           // cut short at the end
        "ok \xe2\x82",                    // a three byte form cut short
        "\xc0\xaf", "\xc1\xbf",           // overlong two byte forms
        "\xe0\x80\xaf", "\xe0\x9f\xbf",   // overlong three byte forms
        "\xf0\x80\x80\xaf", "\xf0\x8f\xbf\xbf",  // overlong four byte forms
        "\xed\xa0\x80", "\xed\xbf\xbf",   // surrogates
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",  // above U+10FFFF
        "\xe2\x28\xa1", "x\xc3\x28yyyyyyyyyy",   // a bad continuation byte
    };
    for (const auto& t : texts) {
        // The trace has to be printable for the bad texts as well. With the replace handler dump()
        // does not throw on them, where the default handler would end the test here.
        SCOPED_TRACE(json(t).dump(-1, ' ', true, json::error_handler_t::replace));
        const json as_value = json(t);
        EXPECT_EQ(vt::crm::check_encodable(as_value), writer_verdict(as_value));
        // Puts the text two levels down, behind a good key and good elements, so the walk must go
        // through objects and arrays and not stop at the first good string.
        const json nested = {{"a", "fine"}, {"b", json::array({1, "fine", as_value})}};
        EXPECT_EQ(vt::crm::check_encodable(nested), writer_verdict(nested));
        // Keys are written as text too, so a bad key under a good value must be reported like a
        // bad value.
        json as_key = json::object();
        as_key[t] = "fine";
        EXPECT_EQ(vt::crm::check_encodable(as_key), writer_verdict(as_key));
    }
    // Of two bad texts, the one written first is reported: a key before its
    // value, the elements in order.
    const json two = {{"a", json::array({"\xc3\x28", "\xff"})}};
    // The two elements are bad in different ways, so their messages differ and a check that met
    // them in the other order would not match the writer.
    EXPECT_EQ(vt::crm::check_encodable(two), writer_verdict(two));
    json key_first = json::object();
    // Key and value are both bad. The expected message is the one for the key, since the writer
    // puts it out before the value.
    key_first["\xe0\x80\xaf"] = "\xff";
    EXPECT_EQ(vt::crm::check_encodable(key_first), writer_verdict(key_first));
}

}  // namespace
}  // namespace vt::test::crm

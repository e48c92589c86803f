// The JSON of each record family, letter for letter: a member, a series, a
// subscription view, a certificate and a plan, built by hand and read back
// from the database through the crm command, and the argument records of the
// same families decoded from their array and object forms.
#include <gtest/gtest.h>

#include "crm/agenda/records.h"
#include "crm/classes/records.h"
#include "crm/members/records.h"
#include "crm/plans/records.h"
#include "crm/subscriptions/records.h"
#include "members_fixture.h"

namespace vt::test::crm {
namespace {

namespace c = vt::crm;

// Serves as both expected output and input. Keys stand in byte order because the JSON library
// writes objects sorted, so a new field must be put in its sorted place here or the text
// comparison fails.
constexpr const char* kFullMember =
    R"({"archivedAt":"2024-02-03T04:05:06Z","athleteKey":"ath-1","birthDate":"1990-05-01","city":"Roma",)"
    R"("createdAt":"2024-01-02T03:04:05Z","email":"anna@example.org","firstName":"Anna","id":7,"lastName":"Rossi",)"
    R"("notes":"spalla","phone":"+39 333 1234567","postalCode":"00100","province":"RM","sex":"F",)"
    R"("street":"Via Roma 1","taxCode":"RSSNNA90E41H501X"})";

// The member data in both argument forms lands in the member's fields.
TEST(RecordFamilies, MemberFromItsInput) {
    // The array gives thirteen values by position, in the order of the input's fields, so moving a
    // field in the record changes what this form means. The object is the full member text, whose
    // id, createdAt and archivedAt are not part of the input; the parser must pass over them
    // without an error.
    const json forms[] = {
        json::parse(R"(["Anna","Rossi","1990-05-01","RSSNNA90E41H501X","F","anna@example.org","+39 333 1234567",)"
                    R"("Via Roma 1","00100","Roma","RM","spalla","ath-1"])"),
        json::parse(kFullMember),
    };
    for (const json& form : forms) {
        auto in = c::parse_args<c::MemberInput>(form);
        // Stops before the value is read, and prints which of the two forms was refused.
        ASSERT_TRUE(in) << form.dump();
        c::Member m;
        // Copies the member data part in one assignment, so a field added to it travels along. The
        // athlete key, the id and the two stamps are set separately afterwards.
        static_cast<c::MemberData&>(m) = *in;
        m.athlete_key = in->athlete_key;
        m.id = 7;
        m.created_at = "2024-01-02T03:04:05Z";
        m.archived_at = "2024-02-03T04:05:06Z";
        EXPECT_EQ(c::encode(m).dump(), kFullMember);
    }
    // Sets just the two names, the id and the creation stamp. Unset optional fields must be
    // written as null, not left out, while notes is plain text and comes out as an empty string.
    c::Member bare;
    bare.id = 1;
    bare.first_name = "A";
    bare.last_name = "B";
    bare.created_at = "2024-01-01T00:00:00Z";
    EXPECT_EQ(c::encode(bare).dump(),
              R"({"archivedAt":null,"athleteKey":null,"birthDate":null,"city":null,"createdAt":"2024-01-01T00:00:00Z",)"
              R"("email":null,"firstName":"A","id":1,"lastName":"B","notes":"","phone":null,"postalCode":null,)"
              R"("province":null,"sex":null,"street":null,"taxCode":null})");
}

// Gives every key a value that is not null, so a field dropped on the way shows up in the text. It
// carries both untilDate and count, which is fine here because these tests decode and encode
// without expanding the series into dates.
constexpr const char* kFullSeries =
    R"({"allDay":true,"byWeekday":["MO","TH"],"capacity":12,"category":"pt","color":"#aa00ff","count":12,)"
    R"("courseId":2,"createdAt":"2026-03-01T10:00:00Z","days":2,"durationMin":55,"freq":"weekly","id":3,)"
    R"("instructorId":5,"interval":2,"kind":"lesson","memberId":9,"notes":"porta il tappetino","roomId":4,)"
    R"("startDate":"2026-03-02","startTime":"18:30","title":"Pilates","untilDate":"2026-06-30"})";

// The series content in both argument forms lands in the series' fields.
TEST(RecordFamilies, SeriesFromItsInput) {
    // In the array form the last five values are count 12, course 2, room 4, instructor 5 and
    // capacity 12. Their order is that of the input's fields, not the sorted order of the keys in
    // the object form.
    const json forms[] = {
        json::parse(R"(["lesson","pt","Pilates","porta il tappetino","#aa00ff",9,"2026-03-02",true,"18:30",55,2,)"
                    R"("weekly",2,["MO","TH"],"2026-06-30",12,2,4,5,12])"),
        json::parse(kFullSeries),
    };
    for (const json& form : forms) {
        auto in = c::parse_args<c::SeriesInput>(form);
        ASSERT_TRUE(in) << form.dump();
        c::Series s;
        // The whole input is a part of the series, so after this assignment the id and the
        // creation stamp are what is left to set.
        static_cast<c::SeriesInput&>(s) = *in;
        s.id = 3;
        s.created_at = "2026-03-01T10:00:00Z";
        EXPECT_EQ(c::encode(s).dump(), kFullSeries);
    }
}

// Fills the view by hand with values that need not agree with one another, such as a suspended
// status beside a cancellation date. Encoding must write them as given and derive nothing.
TEST(RecordFamilies, SubscriptionViewEncoding) {
    c::SubscriptionView v;
    v.id = 4;
    v.member_id = 7;
    v.plan_id = 2;
    v.plan_name = "Open";
    v.price_cents = 5000;
    v.duration_n = 1;
    v.duration_unit = "month";
    v.start_date = "2024-03-01";
    v.end_date = "2024-03-31";
    v.effective_end = "2024-04-05";
    v.status = "suspended";
    v.renewal_of = 3;
    v.renewed_by = 5;
    v.followed_by = 6;
    v.enrollment_fee_cents = 1500;
    v.cancelled_on = "2024-04-01";
    v.cancel_reason = "trasloco";
    v.refund_cents = 700;
    // The second suspension is still open: its end is none and must appear as null, and its empty
    // reason as an empty string. The list keeps its order.
    v.suspensions = {c::Suspension{1, "2024-03-10", "2024-03-15", "febbre"}, c::Suspension{2, "2024-03-20", std::nullopt, ""}};
    v.created_at = "2024-03-01T08:00:00Z";
    // An exhausted carnet: ten entries of ten used, none remaining, with the day they ran out.
    v.entries = c::EntriesUsage{10, 10, 0, "2024-03-28"};
    EXPECT_EQ(c::encode(v).dump(),
              R"({"cancelReason":"trasloco","cancelledOn":"2024-04-01","createdAt":"2024-03-01T08:00:00Z",)"
              R"("durationN":1,"durationUnit":"month","effectiveEnd":"2024-04-05","endDate":"2024-03-31",)"
              R"("enrollmentFeeCents":1500,"entries":{"exhaustedOn":"2024-03-28","remaining":0,"total":10,"used":10},)"
              R"("followedBy":6,"id":4,"memberId":7,"planId":2,"planName":"Open","priceCents":5000,"refundCents":700,)"
              R"("renewalOf":3,"renewedBy":5,"startDate":"2024-03-01","status":"suspended",)"
              R"("suspensions":[{"fromDate":"2024-03-10","id":1,"reason":"febbre","toDate":"2024-03-15"},)"
              R"({"fromDate":"2024-03-20","id":2,"reason":"","toDate":null}]})");
}

// A result record takes in every key of its full JSON and gives the same
// text back: no key gained, lost or renamed, nulls where they were.
template <class R>
std::string through(const char* text) {
    R r{};
    // On failure the decoder's message is returned in place of the JSON, so the comparison in the
    // test fails and shows the reason.
    if (auto err = c::decode_record(json::parse(text), r)) return *err;
    return c::encode(r).dump();
}

TEST(RecordFamilies, EveryKeyOfEachResultRecord) {
    // A plain function pointer lets rows for different record types share one table; the type is
    // fixed when through is instantiated.
    struct Case {
        std::string (*through)(const char*);
        const char* text;
    };
    // The texts must be compact and have their keys in byte order, since the encoder writes them
    // so. Several rows hold nulls, an empty list or a nested object, to show that these survive
    // the trip too. The subscription row is the opposite of the full one above: its optional
    // values are null and it has no suspensions.
    const Case cases[] = {
        {&through<c::Member>, kFullMember},
        {&through<c::Series>, kFullSeries},
        {&through<c::Room>,
         R"({"archivedAt":"2026-04-01T08:00:00Z","capacity":14,"color":"#aabbcc","createdAt":"2026-03-01T10:00:00Z",)"
         R"("id":1,"name":"Sala A"})"},
        {&through<c::Instructor>,
         R"({"archivedAt":null,"color":null,"createdAt":"2026-03-01T10:00:00Z","id":2,"name":"Marco","phone":"333"})"},
        {&through<c::Course>,
         R"({"archivedAt":null,"color":"#00ff00","createdAt":"2026-03-01T10:00:00Z","defaultCapacity":12,)"
         R"("defaultDurationMin":60,"defaultInstructorId":2,"defaultRoomId":1,"description":"dolce","id":3,"name":"Yoga"})"},
        {&through<c::Certificate>,
         R"({"createdAt":"2024-03-10T09:30:00Z","expiresOn":"2025-01-31","id":1,"kind":"agonistico","memberId":1})"},
        {&through<c::Plan>,
         R"({"active":true,"durationN":2,"durationUnit":"month","id":1,"name":"Carnet","priceCents":9000,)"
         R"("rules":{"entries":10}})"},
        {&through<c::SubscriptionView>,
         R"({"cancelReason":null,"cancelledOn":null,"createdAt":"2024-03-01T08:00:00Z","durationN":1,)"
         R"("durationUnit":"day","effectiveEnd":"2024-03-01","endDate":"2024-03-01","enrollmentFeeCents":0,)"
         R"("entries":null,"followedBy":null,"id":4,"memberId":7,"planId":null,"planName":"Prova","priceCents":0,)"
         R"("refundCents":null,"renewalOf":null,"renewedBy":null,"startDate":"2024-03-01","status":"expired",)"
         R"("suspensions":[]})"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.through(k.text), k.text);
}

// The same families read back from the database: the row readers and the
// column lists, then the encoding.
TEST_F(MembersArea, RecordFamiliesReadBackFromTheDatabase) {
    // The input is untidy on purpose: spaces around the first name and lower case in tax code, sex
    // and province. The member read back below has the name trimmed and the other three in upper
    // case.
    const json created = ok("crm_member_create",
                            {{"input",
                              {{"firstName", " Anna "},
                               {"lastName", "Rossi"},
                               {"birthDate", "1990-05-01"},
                               {"taxCode", "rssnna90e41h501x"},
                               {"sex", "f"},
                               {"email", "anna@example.org"},
                               {"phone", "+39 333 1234567"},
                               {"street", "Via Roma 1"},
                               {"postalCode", "00100"},
                               {"city", "Roma"},
                               {"province", "rm"},
                               {"notes", "spalla"},
                               {"athleteKey", "ath-1"}}}});
    const std::int64_t id = created["id"].get<std::int64_t>();
    // Sets the stamp directly so that its value is known and differs from the creation time.
    sql("UPDATE members SET archived_at = '2024-03-11T08:00:00Z' WHERE id = " + std::to_string(id));
    EXPECT_EQ(ok("crm_member_get", {{"id", id}}).dump(),
              R"({"archivedAt":"2024-03-11T08:00:00Z","athleteKey":"ath-1","birthDate":"1990-05-01","city":"Roma",)"
              R"("createdAt":"2024-03-10T09:30:00Z","email":"anna@example.org","firstName":"Anna","id":1,)"
              R"("lastName":"Rossi","notes":"spalla","phone":"+39 333 1234567","postalCode":"00100","province":"RM",)"
              R"("sex":"F","street":"Via Roma 1","taxCode":"RSSNNA90E41H501X"})");
    // Clears the archive stamp again; the overview further down expects it to be null.
    ok("crm_member_restore", {{"id", id}});

    // The sale below refers to this plan as id 1. Its two months and ten entries supply the end
    // date and the totals of the view.
    const json plan = ok("crm_plan_create", {{"input",
                                              {{"name", "Carnet"},
                                               {"priceCents", 9000},
                                               {"durationN", 2},
                                               {"durationUnit", "month"},
                                               {"entries", 10}}}});
    EXPECT_EQ(plan.dump(),
              R"({"active":true,"durationN":2,"durationUnit":"month","id":1,"name":"Carnet","priceCents":9000,)"
              R"("rules":{"entries":10}})");

    const json cert = ok("crm_certificate_add", {{"memberId", id}, {"input", {{"kind", "agonistico"}, {"expiresOn", "2025-01-31"}}}});
    EXPECT_EQ(cert.dump(),
              R"({"createdAt":"2024-03-10T09:30:00Z","expiresOn":"2025-01-31","id":1,"kind":"agonistico","memberId":1})");

    sell(id, 1, "2024-03-01", "2024-03-10", 2500);
    // The two visits fall inside the subscription and each uses an entry, which gives used 2 and
    // remaining 8 of 10.
    visit(id, "2024-03-02T10:00:00Z");
    visit(id, "2024-03-05T10:00:00Z");
    // Opens a suspension with no end, and the resume on the next line closes it, so the order
    // matters. Its reason is sent with spaces and stored trimmed.
    ok("crm_subscription_suspend", {{"id", 1}, {"fromDate", "2024-03-12"}, {"reason", " febbre "}, {"today", "2024-03-10"}});
    ok("crm_subscription_resume", {{"id", 1}, {"toDate", "2024-03-14"}, {"today", "2024-03-10"}});
    // The cancellation day, 2024-04-20, is later than the given today, 2024-03-16, so the status
    // is still active.
    const json view = ok("crm_subscription_cancel", {{"id", 1},
                                                     {"cancelledOn", "2024-04-20"},
                                                     {"reason", "trasloco"},
                                                     {"refundCents", 700},
                                                     {"today", "2024-03-16"}});
    // Two months from 2024-03-01 end on 2024-04-30. The suspension from 12 to 14 March counts both
    // ends, three days, and moves the effective end to 2024-05-03. The later cancellation is
    // recorded but does not shorten that date.
    EXPECT_EQ(view.dump(),
              R"({"cancelReason":"trasloco","cancelledOn":"2024-04-20","createdAt":"2024-03-10T09:30:00Z",)"
              R"("durationN":2,"durationUnit":"month","effectiveEnd":"2024-05-03","endDate":"2024-04-30",)"
              R"("enrollmentFeeCents":2500,"entries":{"exhaustedOn":null,"remaining":8,"total":10,"used":2},)"
              R"("followedBy":null,"id":1,"memberId":1,"planId":1,"planName":"Carnet","priceCents":9000,)"
              R"("refundCents":700,"renewalOf":null,"renewedBy":null,"startDate":"2024-03-01","status":"active",)"
              R"("suspensions":[{"fromDate":"2024-03-12","id":1,"reason":"febbre","toDate":"2024-03-14"}]})");

    // Uses the same today as the cancel call. The view depends on that day, so another one could
    // change the status and break the comparisons with view.
    const json overview = ok("crm_member_overview", {{"id", id}, {"today", "2024-03-16"}});
    EXPECT_EQ(overview["member"]["archivedAt"], nullptr);
    EXPECT_EQ(overview["current"], view);
    // The history includes the current subscription, not just past ones.
    EXPECT_EQ(overview["history"], json::array({view}));
    EXPECT_EQ(overview["certificate"], cert);
    // Part of the last name, in lower case, is enough to find the member.
    const json found = ok("crm_member_search", {{"text", "ross"}, {"today", "2024-03-16"}});
    ASSERT_EQ(found.size(), 1u);
    // Search and overview must encode the same member identically.
    EXPECT_EQ(found[0]["member"], overview["member"]);
}

}  // namespace
}  // namespace vt::test::crm

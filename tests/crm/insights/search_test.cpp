// The member search and the member overview through the crm command: what
// a text matches (names in both orders, tax code, phone, case folded by
// Unicode rules, wildcards taken literally), archived members, the order,
// the current subscription rule and the overview's history.
#include <set>
#include <vector>

#include "insights_fixture.h"

namespace vt::test::crm {
namespace {

class MemberSearch : public Insights {
protected:
    // Ids are returned in the order of the rows, so comparing the lists checks the sorting as well
    // as the matches.
    std::vector<std::int64_t> ids(const std::string& text, bool archived = false) {
        json rows = ok("crm_member_search", {{"text", text}, {"includeArchived", archived}, {"today", "2024-03-10"}});
        std::vector<std::int64_t> out;
        for (const auto& r : rows) out.push_back(r["member"]["id"].get<std::int64_t>());
        return out;
    }
};

TEST_F(MemberSearch, TextMatchesNamesCodesAndPhones) {
    // The space in the phone is deliberate: "1234" is found inside it, while the digits run
    // together are not.
    const auto mario = add_member("Mario", "Rossi", {.phone = "333 1234567", .tax_code = "RSSMRA80A01H501U"});
    const auto nicolo = add_member("NICOL\u00D2", "Bianchi", {.phone = "+39 02 555"});
    const auto pct = add_member("Sconto 50%", "Verdi");
    const auto axb = add_member("axb", "Neri");
    // Paired with axb above: if the underscore acted as a wildcard, searching "a_b" would return
    // both.
    const auto a_b = add_member("a_b", "Gialli");
    // The name holds a single backslash, and the search text "k\\s" is likewise k, one backslash,
    // s.
    const auto slash = add_member("back\\slash", "Blu");
    // Shares a first name with the active Mario, so "mario" finds one member or two depending on
    // the archive flag. Archiviato sorts before Rossi, which puts this one first.
    const auto gone = add_member("Mario", "Archiviato", {.archived_at = "2024-02-01T00:00:00Z"});

    struct Case {
        const char* text;
        bool archived;
        std::vector<std::int64_t> expected;
    };
    // As a wildcard, "0%" would match anything containing a zero, such as Mario's tax code; taken
    // literally it finds just the name ending in 50%.
    const Case cases[] = {
        {"rossi mario", false, {mario}},
        {"mario rossi", false, {mario}},
        {"  MARIO  ", false, {mario}},
        {"mario", true, {gone, mario}},
        {"rssmra", false, {mario}},
        {"1234", false, {mario}},
        {"3331234567", false, {}},  // the phone as typed, spaces included
        {"+39 02", false, {nicolo}},
        {"nicol\u00F2", false, {nicolo}},
        {"NICOL\u00D2 BIANCHI", false, {nicolo}},
        {"50%", false, {pct}},
        {"0%", false, {pct}},
        {"a_b", false, {a_b}},
        {"x", false, {axb}},
        {"k\\s", false, {slash}},
        {"zzz", false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.text, c.archived), c.expected) << c.text;

    // A blank text lists everybody not archived, or everybody.
    EXPECT_EQ(ids(" \u00A0\t").size(), 6u);
    // Seven members were added and one is archived, hence six above and seven here.
    EXPECT_EQ(ids("", true).size(), 7u);
}

TEST_F(MemberSearch, OrderIsLastNameThenFirstNameIgnoringAsciiCaseThenId) {
    // Same name as the later Anna Rossi but for case. Byte order would put the capitals first;
    // ignoring case the two are equal and the lower id wins.
    const auto b2 = add_member("anna", "rossi");
    const auto a = add_member("Zeno", "Bianchi");
    const auto b1 = add_member("Anna", "Rossi");
    const auto c = add_member("bruno", "rossi");
    EXPECT_EQ(ids(""), (std::vector<std::int64_t>{a, b2, b1, c}));
    // The archive flag is left out here, so the command must accept a request without it.
    EXPECT_EQ(ok("crm_member_search", {{"text", "nobody"}, {"today", "2024-03-10"}}), json::array());
}

TEST_F(MemberSearch, EachRowCarriesTheCurrentSubscriptionAndTheLatestCertificate) {
    struct Sub {
        const char* start;
        const char* end;
        SubSeed seed;
    };
    struct Case {
        // Serves as the member's first name and as the search text. Earlier members stay in the
        // database, so a name must not occur inside that of another case, or the single-row check
        // fails.
        const char* name;
        std::vector<Sub> subs;
        // Where this is -1 the status is not looked at.
        int current;  // index into subs, -1 for none
        const char* status;
    };
    const Case cases[] = {
        {"active before a later future one", {{"2024-03-01", "2024-03-31", {}}, {"2024-04-01", "2024-04-30", {}}}, 0, "active"},
        {"two future: the one starting first", {{"2024-05-01", "2024-05-31", {}}, {"2024-04-01", "2024-04-30", {}}}, 1, "future"},
        {"all ended: the one that started last", {{"2023-01-01", "2023-01-31", {}}, {"2023-06-01", "2023-06-30", {}}}, 1, "expired"},
        {"suspended counts as current",
         {{"2023-01-01", "2023-01-31", {}}, {"2024-03-01", "2024-03-31", {}}}, 1, "suspended"},
        {"used-up entry pass", {{"2024-03-01", "2024-05-31", {.entries = 1}}}, 0, "exhausted"},
        {"cancelled ones only", {{"2024-01-01", "2024-12-31", {.cancelled_on = "2024-02-01"}}}, 0, "cancelled"},
        {"none", {}, -1, ""},
    };
    for (const auto& c : cases) {
        const auto m = add_member(c.name, "Zeta");
        std::vector<std::int64_t> sub_ids;
        // Ids are collected in the order of the subs, so the expected index points at the right
        // one.
        for (const auto& s : c.subs) sub_ids.push_back(add_sub(m, s.start, s.end, s.seed));
        // This and the next step are tied to the case by its name; renaming a case without
        // changing them here leaves its setup out.
        if (std::string(c.name) == "suspended counts as current") add_suspension(sub_ids[1], "2024-03-05", std::nullopt);
        // The pass has one entry and this visit on 2 March falls within its period, so none is
        // left by 10 March.
        if (std::string(c.name) == "used-up entry pass") visit(m, "2024-03-02T10:00:00");
        json rows = ok("crm_member_search", {{"text", c.name}, {"today", "2024-03-10"}});
        ASSERT_EQ(rows.size(), 1u) << c.name;
        if (c.current < 0) {
            EXPECT_TRUE(rows[0]["current"].is_null()) << c.name;
        } else {
            EXPECT_EQ(rows[0]["current"]["id"], sub_ids[static_cast<std::size_t>(c.current)]) << c.name;
            EXPECT_EQ(rows[0]["current"]["status"], c.status) << c.name;
        }
        EXPECT_TRUE(rows[0]["certificate"].is_null()) << c.name;
    }

    // Latest certificate: the latest expiry, the later record between equal ones.
    const auto m = add_member("Certo", "Zeta");
    add_certificate(m, "2024-06-01");
    add_certificate(m, "2024-09-01", "agonistico");
    // Equal in expiry to the one before it, so the higher id decides.
    const auto latest = add_certificate(m, "2024-09-01");
    // Added last but expiring first, which shows that the id alone does not decide.
    add_certificate(m, "2024-01-01");
    json row = ok("crm_member_search", {{"text", "certo"}, {"today", "2024-03-10"}})[0];
    EXPECT_EQ(row["certificate"]["id"], latest);
    EXPECT_EQ(row["certificate"]["expiresOn"], "2024-09-01");
    // The row's members, in byte order.
    EXPECT_EQ(row.dump().substr(0, 15), R"({"certificate":)");
}

TEST_F(MemberSearch, OverviewHasTheMemberCertificateCurrentAndNewestFirstHistory) {
    const auto m = add_member("Anna", "Rossi");
    const auto old = add_sub(m, "2024-01-01", "2024-01-31");
    // The link is stored on the newer subscription; the overview shows it from the other side, as
    // renewedBy on the older one.
    const auto renewal = add_sub(m, "2024-02-01", "2024-03-31", {.renewal_of = old});
    // Starts on the same day as the renewal and has a greater id, yet being cancelled it is not
    // picked as current.
    const auto twin = add_sub(m, "2024-02-01", "2024-02-01", {.cancelled_on = "2024-02-01"});
    const auto cert = add_certificate(m, "2025-01-01");

    json o = ok("crm_member_overview", {{"id", m}, {"today", "2024-03-10"}});
    EXPECT_EQ(o["member"]["firstName"], "Anna");
    EXPECT_EQ(o["certificate"]["id"], cert);
    EXPECT_EQ(o["current"]["id"], renewal);
    ASSERT_EQ(o["history"].size(), 3u);
    EXPECT_EQ(o["history"][0]["id"], twin);  // equal starts: the greater id first
    EXPECT_EQ(o["history"][1]["id"], renewal);
    EXPECT_EQ(o["history"][2]["id"], old);
    EXPECT_EQ(o["history"][2]["renewedBy"], renewal);
    EXPECT_EQ(o["history"][0]["status"], "cancelled");

    const auto empty = add_member("Luca", "Bianchi");
    json e = ok("crm_member_overview", {{"id", empty}, {"today", "2024-03-10"}});
    EXPECT_TRUE(e["current"].is_null());
    EXPECT_TRUE(e["certificate"].is_null());
    // A member without subscriptions gets an empty array here, while current and certificate are
    // null.
    EXPECT_EQ(e["history"], json::array());

    EXPECT_EQ(fails("crm_member_overview", {{"id", 999}, {"today", "2024-03-10"}}),
              (AppError{"crm/member-not-found", "iscritto inesistente"}));
    // The member exists, so the error can come only from the form of the date.
    EXPECT_EQ(fails("crm_member_overview", {{"id", m}, {"today", "10/03/2024"}}).code, "crm/invalid-date");
}

TEST_F(MemberSearch, AStoredDateThatDoesNotReadFailsTheList) {
    const auto m = add_member("Anna", "Rossi");
    add_sub(m, "2024-01-01", "2024-01-31");
    // There is no WHERE clause, but the table holds just the one row added above.
    sql("UPDATE subscriptions SET start_date = '01/01/2024'");
    // One unreadable date fails the whole request; the row is not skipped. No text is sent, so the
    // search covers everybody not archived.
    EXPECT_EQ(fails("crm_member_search", {{"today", "2024-03-10"}}).code, "db/io");
}

}  // namespace
}  // namespace vt::test::crm

// The member register end to end through the crm command: creation with
// its clean-up of the texts, the input rules and their order, the two
// uniqueness guards, update, restore, the athlete link and the lookups.
#include "crm/areas.h"
#include "crm/dispatch/table.h"
#include "crm/members/members.h"
#include "crm/time.h"
#include "members_fixture.h"

namespace vt::test::crm {
namespace {

// Follows one member with untidy input through creation, the answer, a second read and the stored
// columns, then does the same in short for a member with names only.
TEST_F(MembersArea, CreationCleansTheTextsAndAnswersTheStoredMember) {
    // Each text exercises a clean-up step. The no-break space and the ideographic space around
    // Anna show that trimming covers Unicode blanks and not just ASCII ones; the date is trimmed
    // before it is checked; taxCode, sex and province are upper-cased; a blank email becomes null,
    // while blank notes become an empty text.
    json input = {{"firstName", "\u00A0 Anna \u3000"},
                  {"lastName", "Rossi"},
                  {"birthDate", " 2024-02-03 "},
                  {"taxCode", " rsslna80a01h501u "},
                  {"sex", "x"},
                  {"email", "   "},
                  {"phone", " 333 1234567 "},
                  {"street", nullptr},
                  {"province", "mi"},
                  {"notes", "  "},
                  {"athleteKey", " ath-1 "}};
    json m = ok("crm_member_create", {{"input", input}});
    // Comparing the whole object catches an extra or missing key as well as a wrong value. The id
    // is 1 because each test starts on a new database, and createdAt is predictable because the
    // fixture fixes the clock. Object equality ignores key order, which is why the text is checked
    // separately.
    EXPECT_EQ(m, (json{{"id", 1},
                       {"firstName", "Anna"},
                       {"lastName", "Rossi"},
                       {"birthDate", "2024-02-03"},
                       {"taxCode", "RSSLNA80A01H501U"},
                       {"sex", "X"},
                       {"email", nullptr},
                       {"phone", "333 1234567"},
                       {"street", nullptr},
                       {"postalCode", nullptr},
                       {"city", nullptr},
                       {"province", "MI"},
                       {"notes", ""},
                       {"athleteKey", "ath-1"},
                       {"createdAt", kNow},
                       {"archivedAt", nullptr}}));
    // The answer's text lists the keys in byte order.
    EXPECT_EQ(m.dump().substr(0, 52), R"({"archivedAt":null,"athleteKey":"ath-1","birthDate":)");
    // Reading the member back must give the same answer, so creation may not report anything that
    // differs from what was stored.
    EXPECT_EQ(ok("crm_member_get", {{"id", 1}}), m);
    // The columns are read directly to tell an empty text from NULL, which the helper reports as
    // the word "NULL". Empty notes are stored as '' and an empty email as NULL.
    EXPECT_EQ(one("SELECT notes FROM members WHERE id = 1"), "");
    EXPECT_EQ(one("SELECT email FROM members WHERE id = 1"), "NULL");

    // Names only: every optional text null, notes empty.
    json plain = ok("crm_member_create", {{"input", json::array({"Luca", "Bianchi"})}});
    // The key is streamed as the label, since otherwise a failure inside the loop would not say
    // which field was set.
    for (const char* key : {"birthDate", "taxCode", "sex", "email", "phone", "street", "postalCode", "city", "province",
                            "athleteKey", "archivedAt"})
        EXPECT_TRUE(plain[key].is_null()) << key;
    EXPECT_EQ(plain["notes"], "");
}

// Shows which rule answers when several are broken, and that a refused input leaves no row behind.
// The order is names, then birth date, then sex, with decoding ahead of them.
TEST_F(MembersArea, InputRulesInTheirOrder) {
    struct Case {
        json input;
        AppError expected;
    };
    // The order shows in neighbouring rows: with an empty first name, a bad date and sex "q" the
    // names are reported; with the name filled in, the same date and sex give the date error. The
    // sex is upper-cased before it is checked, so the message shows the changed text: "female"
    // becomes FEMALE and "ß" becomes the two letters SS.
    const Case cases[] = {
        {{{"firstName", "   "}, {"lastName", "Rossi"}, {"taxCode", "X"}}, {"crm/invalid-input", "nome e cognome sono obbligatori"}},
        {json::object(), {"crm/invalid-input", "nome e cognome sono obbligatori"}},
        {json::array(), {"crm/invalid-input", "nome e cognome sono obbligatori"}},
        {{{"firstName", "Anna"}, {"lastName", "\t\n"}}, {"crm/invalid-input", "nome e cognome sono obbligatori"}},
        // names first, even with a bad date and a bad sex
        {{{"firstName", ""}, {"lastName", "Rossi"}, {"birthDate", "2024-2-3"}, {"sex", "q"}},
         {"crm/invalid-input", "nome e cognome sono obbligatori"}},
        {{{"firstName", "Anna"}, {"lastName", "Rossi"}, {"birthDate", "2024-2-3"}, {"sex", "q"}},
         {"crm/invalid-date", "data non valida in birthDate: \u00AB2024-2-3\u00BB"}},
        {{{"firstName", "Anna"}, {"lastName", "Rossi"}, {"birthDate", "2023-02-29"}},
         {"crm/invalid-date", "data non valida in birthDate: \u00AB2023-02-29\u00BB"}},
        {{{"firstName", "Anna"}, {"lastName", "Rossi"}, {"sex", "female"}}, {"crm/invalid-input", "sesso non valido: FEMALE"}},
        {{{"firstName", "Anna"}, {"lastName", "Rossi"}, {"sex", "\u00DF"}}, {"crm/invalid-input", "sesso non valido: SS"}},
        {{{"firstName", "Anna"}, {"lastName", "Rossi"}, {"sex", "MF"}}, {"crm/invalid-input", "sesso non valido: MF"}},
        // decoding: null is refused where the field has a default
        {{{"firstName", nullptr}}, {"crm/invalid-input", "argomenti non validi: invalid type: null, expected a string"}},
        {{{"firstName", "Anna"}, {"lastName", "Rossi"}, {"notes", nullptr}},
         {"crm/invalid-input", "argomenti non validi: invalid type: null, expected a string"}},
    };
    for (const auto& k : cases) EXPECT_EQ(fails("crm_member_create", {{"input", k.input}}), k.expected) << k.input.dump();
    // Nothing may be inserted before the rules have passed; one stray row from the cases above
    // would make this count differ from 0.
    EXPECT_EQ(count("members"), 0);

    EXPECT_EQ(fails("crm_member_create", json::object()),
              (AppError{"crm/invalid-input", "argomenti non validi: missing field `input`"}));
    // With both fields missing, id is the one reported, so the fields are checked in their
    // declared order.
    EXPECT_EQ(fails("crm_member_update", json::object()),
              (AppError{"crm/invalid-input", "argomenti non validi: missing field `id`"}));
    EXPECT_EQ(fails("crm_member_update", {{"id", 1}}),
              (AppError{"crm/invalid-input", "argomenti non validi: missing field `input`"}));
    // The message says IdInput without naming the record inside it, because the failure belongs to
    // the wrapper.
    EXPECT_EQ(fails("crm_member_update", json::array({1})),
              (AppError{"crm/invalid-input", "argomenti non validi: invalid length 1, expected struct IdInput with 2 elements"}));
    // The null pointer becomes a JSON null as the whole argument, which is neither an object nor
    // an array and is refused by the record's name.
    EXPECT_EQ(fails("crm_member_get", nullptr),
              (AppError{"crm/invalid-input", "argomenti non validi: invalid type: null, expected struct Id"}));
}

// Codes are compared after clean-up, so different case or surrounding blanks do not get round the
// guard, and the guard must leave out the member being updated.
TEST_F(MembersArea, TaxCodesAreUnique) {
    member("Anna", "Rossi");
    // The helper creates members with names only, so the code is added by an update. The literal
    // id 1 relies on this being the first member in the database.
    ok("crm_member_update", {{"id", 1}, {"input", {{"firstName", "Anna"}, {"lastName", "Rossi"}, {"taxCode", "ABC1"}}}});
    const std::int64_t other = member("Luca", "Bianchi");

    // " abc1 " is trimmed and upper-cased to ABC1 before the comparison, and the message quotes
    // the cleaned code rather than the text sent.
    EXPECT_EQ(fails("crm_member_create", {{"input", {{"firstName", "Eva"}, {"lastName", "Verdi"}, {"taxCode", " abc1 "}}}}),
              (AppError{"crm/tax-code-taken", "codice fiscale gia' presente: ABC1"}));
    // Still the two members made above: the refused creation added none.
    EXPECT_EQ(count("members"), 2);
    // A member keeps its own code; another cannot take it.
    json same = ok("crm_member_update",
                   {{"id", 1}, {"input", {{"firstName", "Anna Maria"}, {"lastName", "Rossi"}, {"taxCode", "abc1"}}}});
    // Sending "abc1" for the member that already holds ABC1 succeeds. A guard that merely looked
    // for the code in the table would find this very row and refuse the change.
    EXPECT_EQ(same["firstName"], "Anna Maria");
    EXPECT_EQ(fails("crm_member_update",
                    {{"id", other}, {"input", {{"firstName", "Luca"}, {"lastName", "Bianchi"}, {"taxCode", "ABC1"}}}}),
              (AppError{"crm/tax-code-taken", "codice fiscale gia' presente: ABC1"}));
}

// Separates what an update replaces from what it must leave alone, and shows that an archived
// member can still be edited.
TEST_F(MembersArea, UpdateKeepsLinkAndTimesAndLooksUpFirst) {
    json created = ok("crm_member_create", {{"input", {{"firstName", "Anna"}, {"lastName", "Rossi"}, {"athleteKey", "k1"}}}});
    // Both times are set to values other than the fixture's clock. Had the update stamped the
    // creation time again, the answer would show 2024-03-10T09:30:00Z and not January.
    sql("UPDATE members SET archived_at = '2024-03-01T10:00:00Z', created_at = '2024-01-01T10:00:00Z'");
    json updated = ok("crm_member_update", {{"id", 1},
                                            {"input",
                                             {{"firstName", "Anna"},
                                              {"lastName", "Neri"},
                                              {"athleteKey", "other"},
                                              {"city", " Milano "}}}});
    EXPECT_EQ(updated["lastName"], "Neri");
    EXPECT_EQ(updated["city"], "Milano");
    // The input carried "other", which is accepted and has no effect. Changing the link goes
    // through crm_member_link_athlete, where uniqueness is checked for the new key.
    EXPECT_EQ(updated["athleteKey"], "k1");
    EXPECT_EQ(updated["createdAt"], "2024-01-01T10:00:00Z");
    EXPECT_EQ(updated["archivedAt"], "2024-03-01T10:00:00Z");
    // The lookup comes before the input rules.
    EXPECT_EQ(fails("crm_member_update", {{"id", 99}, {"input", json::object()}}),
              (AppError{"crm/member-not-found", "iscritto inesistente"}));
    // Zero and negative ids get no error of their own: they decode as ordinary integers and simply
    // match no member, like 99.
    for (std::int64_t id : {-1, 0, 99}) {
        EXPECT_EQ(fails("crm_member_get", {{"id", id}}), (AppError{"crm/member-not-found", "iscritto inesistente"}));
        EXPECT_EQ(fails("crm_member_restore", {{"id", id}}), (AppError{"crm/member-not-found", "iscritto inesistente"}));
        EXPECT_EQ(fails("crm_member_link_athlete", {{"id", id}, {"athleteKey", "x"}}),
                  (AppError{"crm/member-not-found", "iscritto inesistente"}));
    }
}

// Covers the key's uniqueness, the ways to set and clear it, and the lookup by key, which does not
// clean its text the way linking does.
TEST_F(MembersArea, AthleteLinks) {
    const std::int64_t anna = ok("crm_member_create",
                                 {{"input", {{"firstName", "Anna"}, {"lastName", "Rossi"}, {"athleteKey", "ath-1"}}}})["id"];
    const std::int64_t luca = member("Luca", "Bianchi");

    // The key is trimmed before the guard looks, so " ath-1 " collides with Anna's ath-1 and the
    // message shows the trimmed key.
    EXPECT_EQ(fails("crm_member_create", {{"input", {{"firstName", "Eva"}, {"lastName", "Verdi"}, {"athleteKey", " ath-1 "}}}}),
              (AppError{"crm/athlete-linked", "l'atleta ath-1 e' gia' collegato a un altro iscritto"}));
    EXPECT_EQ(count("members"), 2);
    EXPECT_EQ(fails("crm_member_link_athlete", {{"id", luca}, {"athleteKey", "ath-1 "}}),
              (AppError{"crm/athlete-linked", "l'atleta ath-1 e' gia' collegato a un altro iscritto"}));

    struct Case {
        json args;
        json key;  // Anna's key afterwards
    };
    // The rows run in order on the same member, each starting from the key the previous one left:
    // ath-1, none, ath-2, none, ath-3, none, none. The blank, the null and the left-out key thus
    // each clear a key that was really set; moving rows could turn a clearing case into one that
    // changes nothing.
    const Case cases[] = {
        {{{"id", anna}, {"athleteKey", "ath-1"}}, "ath-1"},  // the member's own key again
        {{{"id", anna}, {"athleteKey", "   "}}, nullptr},
        {{{"id", anna}, {"athleteKey", " ath-2 "}}, "ath-2"},
        {{{"id", anna}, {"athleteKey", nullptr}}, nullptr},
        {json::array({anna, "ath-3"}), "ath-3"},
        {{{"id", anna}}, nullptr},
        {json::array({anna, nullptr}), nullptr},
    };
    for (const auto& k : cases) EXPECT_EQ(ok("crm_member_link_athlete", k.args)["athleteKey"], k.key) << k.args.dump();
    // An object without athleteKey clears the link, but an array has to carry the null explicitly;
    // one element alone is refused.
    EXPECT_EQ(fails("crm_member_link_athlete", json::array({anna})),
              (AppError{"crm/invalid-input", "argomenti non validi: invalid length 1, expected struct Link with 2 elements"}));

    ok("crm_member_link_athlete", {{"id", luca}, {"athleteKey", "ath-9"}});
    // Archiving is done by SQL to set up the state directly, without involving the archive
    // command.
    sql("UPDATE members SET archived_at = '2024-03-01T10:00:00Z' WHERE id = " + std::to_string(luca));
    EXPECT_EQ(ok("crm_member_find_by_athlete", {{"athleteKey", "ath-9"}})["id"], luca);  // archived members too
    // The lookup compares the text as sent, so the leading blank finds nobody although ath-9 is
    // linked. A caller has to trim the key itself.
    EXPECT_EQ(ok("crm_member_find_by_athlete", {{"athleteKey", " ath-9"}}), json(nullptr));
    // An unknown key is an ordinary answer of null, not an error, unlike a lookup by an unknown
    // id.
    EXPECT_EQ(ok("crm_member_find_by_athlete", {{"athleteKey", "nobody"}}), json(nullptr));
    // The key is required here, whereas leaving it out of the link command means clearing the
    // link.
    EXPECT_EQ(fails("crm_member_find_by_athlete", json::object()),
              (AppError{"crm/invalid-input", "argomenti non validi: missing field `athleteKey`"}));
}

// Tests the archive step by itself first, then the restore, then the complete command.
TEST_F(MembersArea, ArchiveKeepsTheFirstTimeAndRestoreClearsIt) {
    const std::int64_t id = member();
    // The function is called directly so that the test can pass its own times; through the command
    // the clock would be the fixed one on both calls and the kept first time could not be told
    // from a new one.
    auto first = vt::crm::archive_member(conn(), id, "2024-03-01T08:00:00Z");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->archived_at, "2024-03-01T08:00:00Z");
    // A day later the answer still shows the time of 1 March, so archiving twice succeeds without
    // moving the date.
    auto again = vt::crm::archive_member(conn(), id, "2024-03-02T08:00:00Z");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->archived_at, "2024-03-01T08:00:00Z");
    EXPECT_EQ(vt::crm::archive_member(conn(), 99, kNow).error().code, "crm/member-not-found");

    json restored = ok("crm_member_restore", {{"id", id}});
    EXPECT_TRUE(restored["archivedAt"].is_null());
    // Restoring a member that is not archived is no error and answers the same record, so the
    // command can be repeated.
    EXPECT_EQ(ok("crm_member_restore", {{"id", id}}), restored);  // not archived: unchanged

    // The whole archive, with the bookings area cancelling the member's
    // future bookings in the same transaction.
    EXPECT_EQ(ok("crm_member_archive", {{"id", id}})["archivedAt"], kNow);
    // After the restore the column was empty, so this archive takes the new time; reading the
    // table confirms it was stored and not just answered.
    EXPECT_EQ(one("SELECT archived_at FROM members WHERE id = 1"), kNow);
    EXPECT_EQ(fails("crm_member_archive", {{"id", 99}}), (AppError{"crm/member-not-found", "iscritto inesistente"}));
}

// One active and one archived member: the result must leave out the archived one and carry the
// phone along with the names.
TEST_F(MembersArea, SummariesOfActiveMembers) {
    member("Anna", "Rossi");
    const std::int64_t luca = member("Luca", "Bianchi");
    sql("UPDATE members SET phone = '555' WHERE id = 1");
    sql("UPDATE members SET archived_at = '2024-03-01T10:00:00Z' WHERE id = " + std::to_string(luca));
    auto s = vt::crm::active_member_summaries(conn());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), 1u);
    // The result is looked up by member id, not by position: with a size of 1, at(1) succeeds
    // because 1 is Anna's id.
    EXPECT_EQ(s->at(1), (vt::crm::MemberSummary{1, "Anna", "Rossi", "555"}));
}

// A bookings area that only records the cancelling of future bookings.
struct Cancelled {
    std::int64_t member_id = 0;
    // A day in the number form that parse_date_text answers, which is why the checks below parse
    // their dates before comparing.
    std::int64_t today = 0;
    // An owned copy, because the record outlives the call whose context supplied the text.
    std::string now;
};
// Kept at namespace level because the fake's lambda captures nothing and has nowhere else to leave
// its calls. It lasts across tests, so a test that uses it has to clear it first.
std::vector<Cancelled> g_cancelled;
// Switches the fake to its failure answer; it has to be reset for the same reason as the list.
bool g_cancel_fails = false;

// Has the form an area uses to offer its services to others: it fills in the one function that the
// archive row calls.
void fake_bookings(vt::crm::Services& s) {
    s.cancel_member_future_bookings = [](const vt::crm::Ctx& ctx, std::int64_t member_id) -> CmdResult<void> {
        // The failure comes before the recording, so a failed call leaves the list as it was. The
        // count at the end of the test depends on that.
        if (g_cancel_fails) return std::unexpected(AppError{"db/io", "errore di accesso al file: disco pieno"});
        g_cancelled.push_back({member_id, ctx.today, std::string(ctx.now)});
        return {};
    };
}

// Runs the archive row on a table of just two areas, to see what the member side hands to the
// bookings side and in which order lookup, day and cancelling happen.
TEST_F(MembersArea, TheArchiveRowOnceTheBookingsAreaIsThere) {
    std::vector<vt::crm::Area> areas;
    areas.push_back(vt::crm::members_area());
    // The area has no rows of its own; it is there to supply the service through provide.
    areas.push_back({.name = "bookings", .rows = {}, .provide = &fake_bookings});
    const vt::crm::Table table{std::move(areas)};
    // The table reports its problems after construction rather than through the run, so they are
    // checked before any row is used.
    ASSERT_TRUE(table.problems().empty());
    g_cancelled.clear();
    g_cancel_fails = false;
    const std::int64_t id = member();

    // The day given is one day before the clock's date, so the two sources can be told apart: the
    // fake must receive 9 March as today and 10 March as now.
    auto archived = table.run(conn(), "crm_member_archive", {{"id", id}, {"today", "2024-03-09"}}, kNow);
    ASSERT_TRUE(archived) << archived.error().message;
    EXPECT_EQ((*archived)["archivedAt"], kNow);
    ASSERT_EQ(g_cancelled.size(), 1u);
    EXPECT_EQ(g_cancelled[0].member_id, id);
    EXPECT_EQ(g_cancelled[0].today, *vt::crm::parse_date_text("2024-03-09"));
    EXPECT_EQ(g_cancelled[0].now, kNow);

    // Without today: the UTC date of the command. Archived again: the first time stays.
    auto again = table.run(conn(), "crm_member_archive", json::array({id}), "2024-03-11T01:00:00Z");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["archivedAt"], kNow);
    // No day was sent, so it comes from the time passed in: 2024-03-11T01:00:00Z gives 11 March.
    // The archive time in the answer is still the first one, yet the bookings are cancelled again.
    EXPECT_EQ(g_cancelled.back().today, *vt::crm::parse_date_text("2024-03-11"));

    // The day is resolved after the archive, and its failure or the
    // bookings' failure is the answer (the command's transaction undoes it).
    EXPECT_EQ(table.run(conn(), "crm_member_archive", {{"id", id}, {"today", "2024-13-01"}}, kNow).error(),
              (AppError{"crm/invalid-date", "data non valida in today: \u00AB2024-13-01\u00BB"}));
    g_cancel_fails = true;
    EXPECT_EQ(table.run(conn(), "crm_member_archive", {{"id", id}}, kNow).error().code, "db/io");
    // Both the id and the day are wrong, and the missing member is the answer, because the archive
    // step runs before the day is parsed.
    EXPECT_EQ(table.run(conn(), "crm_member_archive", {{"id", 99}, {"today", "bad"}}, kNow).error(),
              (AppError{"crm/member-not-found", "iscritto inesistente"}));
    // Two calls out of five were recorded, the first two. The bad day stopped before the bookings
    // service, the failing fake returned before recording, and the unknown member stopped at the
    // archive step.
    EXPECT_EQ(g_cancelled.size(), 2u);
}

}  // namespace
}  // namespace vt::test::crm

// Registering visits through the crm command: the near-duplicate window,
// the in/out alternation of a member's day (across midnight, back-dated),
// the order of the checks, archived and unknown members, the credential
// road (QR text, bare code, PIN with blanks, another member's code), the
// stored warnings and a device's client ids.
#include "crm/visits/registration.h"
#include "crm/visits/visits_fixture.h"

namespace vt::test::crm {
namespace {

using vt::crm::register_device_visit;

// Registers two visits for each case and checks both the duplicate flag and the directions left in
// the table, so a duplicate that was stored after all would show up as a second direction.
TEST_F(VisitsArea, NearDuplicatesWithinFiftyNineSecondsOfTheSameDay) {
    struct Case {
        const char* first;
        const char* second;
        bool duplicate;
        const char* directions;  // after both
    };
    // The window reaches 59 seconds both ways: 10:00:59 and 09:59:30 match 10:00:00, while
    // 10:01:00 and 09:59:00, a full minute away, are new visits. The last pair is only 15 seconds
    // apart but spans midnight, and each day starts again with in.
    const Case cases[] = {
        {"2024-03-10T10:00:00", "2024-03-10T10:00:59", true, "in"},
        {"2024-03-10T10:00:00", "2024-03-10T10:01:00", false, "in,out"},
        {"2024-03-10T10:00:00", "2024-03-10T09:59:30", true, "in"},
        {"2024-03-10T10:00:00", "2024-03-10T09:59:00", false, "in,out"},
        {"2024-03-10T10:00:00", "2024-03-10T10:00:00", true, "in"},
        // other days never count, however close
        {"2024-03-10T23:59:50", "2024-03-11T00:00:05", false, "in,in"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.first) + " then " + k.second);
        // A new member for each case keeps the rows of earlier cases out of the window and out of
        // the alternation.
        const std::int64_t m = member();
        json first = *enter(m, k.first);
        json second = *enter(m, k.second);
        EXPECT_FALSE(first["duplicate"].get<bool>());
        EXPECT_EQ(second["duplicate"].get<bool>(), k.duplicate);
        // A duplicate answers the visit already stored, with its own id and time, not the time
        // just sent.
        if (k.duplicate) EXPECT_EQ(second["visit"], first["visit"]);
        EXPECT_EQ(directions(m), k.directions);
    }
}

TEST_F(VisitsArea, TheDayReAlternatesAndTheAnswerCarriesTheFinalDirection) {
    const std::int64_t m = member();
    EXPECT_EQ((*enter(m, "2024-03-10T10:00:00"))["direction"], "in");
    // 10:01:00 is 60 seconds after the first visit, just outside the duplicate window, so it
    // counts as an exit.
    EXPECT_EQ((*enter(m, "2024-03-10T10:01:00"))["direction"], "out");
    EXPECT_EQ((*enter(m, "2024-03-10T10:30:00"))["direction"], "in");
    EXPECT_EQ(directions(m), "in,out,in");

    const std::int64_t b = member("Bruno", "Bianchi");
    ASSERT_TRUE(enter(b, "2024-03-10T10:00:00"));
    ASSERT_TRUE(enter(b, "2024-03-10T12:00:00"));
    // The earlier visit takes the first place of the day: 09:00 becomes in, 10:00 turns from in to
    // out, and 12:00 from out to in.
    json back = *enter(b, "2024-03-10T09:00:00");
    EXPECT_EQ(back["direction"], "in");
    // The direction stands twice in the answer, and both must be the one that holds after the day
    // has been alternated again.
    EXPECT_EQ(back["visit"]["direction"], "in");
    EXPECT_EQ(directions(b), "in,out,in");
    EXPECT_EQ(one("SELECT direction FROM crm_visits WHERE member_id = 2 AND at = '2024-03-10T10:00:00'"), "out");
}

TEST_F(VisitsArea, TheAnswerHoldsTheStoredVisitTheMemberAndTheWarnings) {
    const std::int64_t m = member();
    sql("UPDATE members SET phone = '333' WHERE id = 1");
    json r = *enter(m, "2024-03-10T18:05:09");
    // Comparing dumps ignores the order in which the keys are written here, as the json type sorts
    // them. The list of two plain strings under "warnings" becomes an array; only a list made up
    // of key and value pairs becomes an object.
    EXPECT_EQ(r.dump(),
              json({{"visit",
                     {{"id", 1},
                      {"memberId", 1},
                      {"at", "2024-03-10T18:05:09"},
                      {"direction", "in"},
                      {"source", "reception"},
                      {"deviceId", nullptr},
                      {"warnings", {"subscription", "certificate"}}}},
                    {"member", {{"id", 1}, {"firstName", "Anna"}, {"lastName", "Rossi"}, {"phone", "333"}}},
                    {"direction", "in"},
                    {"warnings", {"subscription", "certificate"}},
                    {"duplicate", false}})
                  .dump());
    EXPECT_EQ(one("SELECT warnings FROM crm_visits"), "[\"subscription\",\"certificate\"]");
    // The row's creation time comes from the clock, not from the time of the visit.
    EXPECT_EQ(one("SELECT created_at FROM crm_visits"), kNow);
    // The columns that only a device fills stay NULL for a visit from the reception.
    EXPECT_EQ(one("SELECT client_id IS NULL AND device_at IS NULL AND device_id IS NULL FROM crm_visits"), "1");
}

// Several cases break more than one rule at once, and the error that comes back shows which check
// runs first: the time, then the source, then the member.
TEST_F(VisitsArea, ChecksComeInOrderAndAFailureLeavesNoRow) {
    const std::int64_t m = member();
    const std::int64_t gone = member("Gina", "Verdi");
    sql("UPDATE members SET archived_at = '2024-01-01T00:00:00Z' WHERE id = " + std::to_string(gone));
    struct Case {
        json args;
        AppError expected;
    };
    const AppError bad_time{"crm/invalid-input", "orario non valido: serve AAAA-MM-GGTHH:MM:SS"};
    const AppError bad_source{"crm/invalid-input", "sorgente del passaggio non valida"};
    // An id that does not exist and an archived member give different errors. Exactly one of
    // memberId, code and pin must be present: two fail, and so does none.
    const Case cases[] = {
        {{{"memberId", m}, {"source", "Reception"}, {"at", "2024-03-10 10:00:00"}}, bad_time},
        {{{"memberId", 99}, {"source", "nope"}, {"at", "2024-02-30T10:00:00"}}, bad_time},
        {{{"memberId", m}, {"source", "Reception"}, {"at", "2024-03-10T10:00:00"}}, bad_source},
        {{{"memberId", m}, {"source", "QR"}, {"at", "2024-03-10T10:00:00"}}, bad_source},
        {{{"memberId", 99}, {"source", "qr"}, {"at", "2024-03-10T10:00:00"}}, {"crm/member-not-found", "iscritto inesistente"}},
        {{{"memberId", gone}, {"source", "qr"}, {"at", "2024-03-10T10:00:00"}},
         {"crm/checkin-unknown", "iscritto non riconosciuto"}},
        {{{"memberId", m}, {"pin", "123456"}, {"source", "pin"}, {"at", "2024-03-10T10:00:00"}},
         {"crm/invalid-input", "serve uno solo fra memberId, code e pin"}},
        {{{"source", "pin"}, {"at", "2024-03-10T10:00:00"}}, {"crm/invalid-input", "serve uno solo fra memberId, code e pin"}},
    };
    for (const auto& k : cases) EXPECT_EQ(fails("crm_visit_register", k.args), k.expected) << k.args.dump();
    // All the cases ran on the same database, so one count after the loop covers them all.
    EXPECT_EQ(count("crm_visits"), 0);
}

TEST_F(VisitsArea, ByCodeOrPinTheCredentialFindsTheMember) {
    const std::int64_t anna = member();
    const std::int64_t bruno = member("Bruno", "Bianchi");
    const std::int64_t gina = member("Gina", "Verdi");
    // Anna's PIN starts with a zero, so a lookup that went through a number would miss it.
    credentials(anna, "AAAABBBBCCCCDDDDEEEE", "012345");
    credentials(bruno, "ZZZZYYYYXXXXWWWWVVVV", "999999");
    credentials(gina, "GGGGHHHHJJJJKKKKLLLL", "555555");
    sql("UPDATE members SET archived_at = '2024-01-01T00:00:00Z' WHERE id = " + std::to_string(gina));
    struct Case {
        const char* key;
        const char* text;
        std::int64_t member;  // 0: "codice o PIN non riconosciuto"
    };
    // White space around the text is trimmed, U+3000 included, and the prefix vtz1: is taken off
    // even when it is repeated. Upper and lower case matter in both the prefix and the code. Codes
    // and PINs are looked up apart, so one is not found under the other's key.
    const Case cases[] = {
        {"code", "  vtz1:AAAABBBBCCCCDDDDEEEE \n", anna},
        {"code", "ZZZZYYYYXXXXWWWWVVVV", bruno},
        {"code", "vtz1:vtz1:ZZZZYYYYXXXXWWWWVVVV", bruno},
        {"code", "aaaabbbbccccddddeeee", 0},
        {"code", "VTZ1:AAAABBBBCCCCDDDDEEEE", 0},
        {"code", "012345", 0},                 // a PIN is no code
        {"code", "GGGGHHHHJJJJKKKKLLLL", 0},   // archived
        {"pin", "\u3000 012345\t", anna},
        {"pin", "999999", bruno},
        {"pin", "AAAABBBBCCCCDDDDEEEE", 0},    // a code is no PIN
        {"pin", "555555", 0},
        {"code", "vtz1:", 0},
    };
    // Each case takes its own hour, from 08 to 19, so no visit falls into the duplicate window of
    // another. There is room for 16 cases before the hour reaches 24, which the time check
    // refuses.
    int hour = 8;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " " + k.text);
        const std::string at = "2024-03-10T" + std::string(hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00";
        ++hour;
        auto r = run("crm_visit_register", {{k.key, k.text}, {"source", "qr"}, {"at", at}});
        if (k.member == 0) {
            ASSERT_FALSE(r);
            // An unknown code, a code sent as a PIN and the credentials of an archived member all
            // get this same answer, which does not tell them apart.
            EXPECT_EQ(r.error(), (AppError{"crm/checkin-unknown", "codice o PIN non riconosciuto"}));
        } else {
            ASSERT_TRUE(r) << r.error().code;
            EXPECT_EQ((*r)["member"]["id"], k.member);
            EXPECT_EQ((*r)["visit"]["source"], "qr");  // as sent, whatever identified the member
        }
    }
}

TEST_F(VisitsArea, VisitTimesAreComparedAsTheirPlainTexts) {
    // No zone: the stored text is the given text, and the duplicate window
    // and the day are read from it as they are.
    const std::int64_t m = member();
    json r = *enter(m, "2024-03-31T02:30:00");  // a time that a DST change skips in Europe
    EXPECT_EQ(r["visit"]["at"], "2024-03-31T02:30:00");
    // 59 seconds after the stored time, the last second inside the window.
    EXPECT_TRUE((*enter(m, "2024-03-31T02:30:59"))["duplicate"].get<bool>());
    EXPECT_FALSE((*enter(m, "2024-03-31T03:30:00"))["duplicate"].get<bool>());
    // Only two rows for three calls: the duplicate added none, and both times stand in the table
    // exactly as they were sent.
    EXPECT_EQ(one("SELECT group_concat(at, ' ') FROM crm_visits"), "2024-03-31T02:30:00 2024-03-31T03:30:00");
}

TEST_F(VisitsArea, AStoredWarningsValueThatIsNotJsonReadsAsNone) {
    const std::int64_t m = member();
    ASSERT_TRUE(enter(m, "2024-03-10T10:00:00"));
    sql("UPDATE crm_visits SET warnings = 'not json'");
    // Ten seconds after the first visit, so the answer is built from the stored row and has to
    // read the broken warnings back.
    json again = *enter(m, "2024-03-10T10:00:10");
    EXPECT_TRUE(again["duplicate"].get<bool>());
    EXPECT_EQ(again["warnings"], json::array());
    // Valid JSON this time, but one item is not a string: the whole list reads as empty, and
    // "subscription" is not kept either.
    sql("UPDATE crm_visits SET warnings = '[\"subscription\", 3]'");
    EXPECT_EQ((*enter(m, "2024-03-10T10:00:10"))["warnings"], json::array());
}

TEST_F(VisitsArea, ADeviceClientIdIsAnsweredAgainOrRefusedForAnotherMemberOrDevice) {
    const std::int64_t anna = member();
    const std::int64_t bruno = member("Bruno", "Bianchi");
    const std::int64_t tablet = device("Tablet", "h1");
    const std::int64_t other = device("Altro", "h2");
    auto first = register_device_visit(conn(), anna, "qr", tablet, "2024-03-10T10:00:00", "2024-03-10T09:59:00",
                                       "c-1", "2024-03-10T09:00:00Z");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->duplicate);
    // In SQL, joining with NULL gives NULL, so this match also proves that all three columns are
    // filled. The device's own time, 09:59:00, is kept apart from the time of the visit, 10:00:00.
    EXPECT_EQ(one("SELECT client_id || ' ' || device_at || ' ' || device_id FROM crm_visits"),
              "c-1 2024-03-10T09:59:00 " + std::to_string(tablet));
    // same member and device, whatever the time and source: the stored visit
    auto again = register_device_visit(conn(), anna, "pin", tablet, "2024-03-10T15:00:00", std::nullopt, "c-1",
                                       "2024-03-10T09:00:00Z");
    // 15:00 is hours outside the window, so only the client id can have found the stored visit. A
    // device may therefore send the same visit again without creating a second one.
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->duplicate);
    EXPECT_EQ(again->visit.id, first->visit.id);
    const AppError conflict{"crm/client-id-conflict", "identificativo del passaggio gia' usato altrove"};
    // The time 16:00 is far from the stored visit, so the refusals here and below come from the
    // client id alone: another member, another device, and then no device at all.
    EXPECT_EQ(register_device_visit(conn(), bruno, "qr", tablet, "2024-03-10T16:00:00", std::nullopt, "c-1", kNow).error(),
              conflict);
    EXPECT_EQ(register_device_visit(conn(), anna, "qr", other, "2024-03-10T16:00:00", std::nullopt, "c-1", kNow).error(),
              conflict);
    EXPECT_EQ(register_device_visit(conn(), anna, "qr", std::nullopt, "2024-03-10T16:00:00", std::nullopt, "c-1", kNow)
                  .error(),
              conflict);
    // a new client id near a stored visit: the stored one, and the id is not kept
    auto near = register_device_visit(conn(), anna, "qr", tablet, "2024-03-10T10:00:30", std::nullopt, "c-2", kNow);
    // 30 seconds from the stored visit: the client id is new, and it is the time window that finds
    // the match.
    ASSERT_TRUE(near);
    EXPECT_TRUE(near->duplicate);
    // Six calls have left one row: repeats, conflicts and near duplicates store nothing.
    EXPECT_EQ(count("crm_visits"), 1);
}

}  // namespace
}  // namespace vt::test::crm

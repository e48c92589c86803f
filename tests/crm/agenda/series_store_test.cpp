// Series storage and the scoped edits on a real database: scopes and their
// refusals, the split of a series with its count carried over, the whole
// series rewritten with the exceptions that no longer fall on it removed,
// one occurrence moved (with the lesson overrides) or skipped, the done
// mark of a reminder, the readers, stored data that cannot be read, and
// failed edits that leave the series and its exceptions as they were.
#include "agenda_fixture.h"
#include "crm/classes/series_store.h"
#include "crm/time.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

// Runs scoped edits and deletes of stored series, and their readers, against a real database and
// checks the rows left behind. Tests create a series through the fixture, plant exception rows
// with plain SQL where an edit needs something to meet, then call an edit inside a transaction.
// Results are compared as returned structs, as exact errors, or as rows flattened to text in which
// a dash stands for NULL. Most expected dates rest on two rules: Mondays and Wednesdays from
// 2024-03-11, and a daily run from 2024-03-01 with a count. Steps within a test build on the rows
// left by earlier steps, so their order matters.
class SeriesStore : public AgendaArea {
protected:
    // 2024-03-11 is a Monday.
    static json weekly_mo_we() {
        // No end is set, so the rule runs on: 11, 13, 18, 20, 25 March and so forth. Tests add an
        // until date or other weekdays on top of it.
        return with(with(with(event(), "title", "Corso"), "freq", "weekly"), "byWeekday", {"MO", "WE"});
    }
    // The occurrences are n consecutive days from 1 March, so a count of 5 ends on the 5th and
    // 2024-03-06 is the first day off the rule.
    static json daily_count(std::int64_t n) { return with(with(event("2024-03-01"), "freq", "daily"), "count", n); }

    // The edit writes in several steps and relies on its caller for the transaction. Going through
    // in_transaction means an error result also takes back what was written before it. The current
    // time is the fixed kNow, so stamps can be compared exactly.
    CmdResult<Series> update(std::int64_t id, const json& in, const char* scope, std::optional<std::string> day) {
        return in_transaction([&](sqlite3* c) { return update_series_scoped(c, id, input_of(in), scope, day, kNow); });
    }
    CmdResult<void> remove(std::int64_t id, const char* scope, std::optional<std::string> day) {
        return in_transaction([&](sqlite3* c) { return delete_series_scoped(c, id, scope, day); });
    }
    // Everything stored about series and exceptions, to compare before and after.
    std::string everything() {
        // In SQL, joining NULL with || gives NULL, and group_concat skips NULL rows. Without the
        // inner ifnull a series with no until date would drop out of the text unnoticed; the outer
        // one covers an empty table. The ordered subqueries keep the text stable between two
        // calls.
        return one("SELECT ifnull(group_concat(r, ' | '), '') FROM (SELECT id || ':' || kind || ':' || title || ':' || "
                   "start_date || ':' || ifnull(until_date, '-') || ':' || ifnull(count, '-') || ':' || "
                   "ifnull(by_weekday, '-') AS r FROM agenda_series ORDER BY id)") +
               " # " +
               one("SELECT ifnull(group_concat(r, ' | '), '') FROM (SELECT series_id || ':' || original_date || ':' || "
                   "action || ':' || ifnull(date, '-') || ':' || ifnull(done_at, '-') AS r FROM agenda_exceptions "
                   "ORDER BY series_id, original_date)");
    }
    // Written straight to the table, so none of the checks of the edit functions apply and the row
    // can stand before the edit under test runs.
    void skip_row(std::int64_t id, const char* day) {
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action) VALUES (" + std::to_string(id) + ", '" + day +
            "', 'skip')");
    }
    // Sets the new day alone. Time, duration, title, notes, mark and lesson overrides stay NULL
    // and show as dashes in the expected texts.
    void move_row(std::int64_t id, const char* day, const char* to) {
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date) VALUES (" + std::to_string(id) + ", '" +
            day + "', 'move', '" + to + "')");
    }
};

// The scope text and the date are resolved against the rule first, then the same scopes are tried
// on an event that does not repeat, where they collapse to the whole.
TEST_F(SeriesStore, ScopesAndTheirRefusals) {
    const std::int64_t single = series_id(event());
    const std::int64_t weekly = series_id(weekly_mo_we());
    auto stored = get_series(conn(), weekly);
    ASSERT_TRUE(stored);
    auto rule = series_recurrence(*stored);
    ASSERT_TRUE(rule);
    // Dereferences the parsed date without a check, so it may be given valid literals only.
    auto day = [](const char* t) { return *parse_date_text(t); };

    // The expected value is a whole result, so accepted and refused scopes sit in one table and a
    // single comparison covers both the value and the error.
    struct Case {
        const char* scope;
        std::optional<std::string> date;
        CmdResult<EditScope> expected;
    };
    // "all" does not look at the date, not even at text that is no date. At the first occurrence
    // "following" becomes the whole, while "one" stays one. The scope text is case sensitive.
    // 2024-03-12 is a Tuesday, off the rule; 2024-03-04 is a Monday but lies before the start, so
    // it is refused just the same.
    const Case cases[] = {
        {"all", std::nullopt, EditScope{Scope::All, 0}},
        {"all", "not a date", EditScope{Scope::All, 0}},
        {"one", "2024-03-13", EditScope{Scope::One, day("2024-03-13")}},
        {"following", "2024-03-18", EditScope{Scope::Following, day("2024-03-18")}},
        {"following", "2024-03-11", EditScope{Scope::All, 0}},  // the first occurrence
        {"one", "2024-03-11", EditScope{Scope::One, day("2024-03-11")}},
        {"All", "2024-03-13", std::unexpected(AppError{"crm/invalid-input", "portata sconosciuta: All"})},
        {"", std::nullopt, std::unexpected(AppError{"crm/invalid-input", "portata sconosciuta: "})},
        {"one", std::nullopt, std::unexpected(AppError{"crm/invalid-input", "serve la data dell'occorrenza"})},
        {"following", "2024-3-13",
         std::unexpected(AppError{"crm/invalid-date", "data non valida in occurrenceDate: \u00AB2024-3-13\u00BB"})},
        {"one", "2024-03-12", std::unexpected(AppError{"crm/occurrence-not-found", "nessuna occorrenza il 2024-03-12"})},
        {"one", "2024-03-04", std::unexpected(AppError{"crm/occurrence-not-found", "nessuna occorrenza il 2024-03-04"})},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_scope(*rule, c.scope, c.date), c.expected) << c.scope << " " << c.date.value_or("-");

    // A single event has only the whole, whatever the scope says.
    auto single_series = get_series(conn(), single);
    ASSERT_TRUE(single_series);
    // "sometimes" would be refused for a repeating series. Here it passes, and so does a missing
    // date, because neither is consulted when there is a single occurrence.
    for (const char* scope : {"one", "following", "sometimes"})
        EXPECT_EQ(recheck_stored_series(*single_series, scope, std::nullopt), (EditScope{Scope::All, 0})) << scope;
    ASSERT_TRUE(remove(single, "one", "2024-03-11"));
    EXPECT_EQ(one("SELECT count(*) FROM agenda_series WHERE id = " + std::to_string(single)), "0");
    const std::int64_t other = series_id(event());
    ASSERT_TRUE(remove(other, "sometimes", std::nullopt));
    // The one row left is the weekly series: both single events were deleted as a whole, although
    // the scopes sent were "one" and an unknown word.
    EXPECT_EQ(count("agenda_series"), 1);

    for (auto r : {update(99, event(), "all", std::nullopt).error(), remove(99, "all", std::nullopt).error()})
        EXPECT_EQ(r, (AppError{"crm/series-not-found", "serie inesistente"}));
}

// An input count equal to the stored one is taken as unchanged and reduced by the occurrences that
// stay in the old part; a different count is taken literally.
TEST_F(SeriesStore, FollowingSplitsTheSeriesAndCarriesTheCountOver) {
    // Count 5 from 2024-03-01: 1st .. 5th March. The third is the split point.
    const std::int64_t id = series_id(daily_count(5));
    // One exception lies before the split and two after it, so the check on the old series shows
    // which side of the chosen day it keeps.
    skip_row(id, "2024-03-02");
    move_row(id, "2024-03-04", "2024-03-10");
    skip_row(id, "2024-03-05");

    auto next = update(id, with(with(daily_count(5), "startDate", "2024-03-03"), "title", "Dopo"), "following", "2024-03-03");
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_NE(next->id, id);
    EXPECT_EQ(next->title, "Dopo");
    EXPECT_EQ(next->count, 3);  // 5 less the two before the split
    EXPECT_EQ(next->start_date, "2024-03-03");
    // The fields are start, frequency, interval, weekdays, until and count. The old part is now
    // bounded by its until date, the day before 2024-03-03, in place of the count.
    EXPECT_EQ(rule_of(id), "2024-03-01 daily 1 - 2024-03-02 -");  // ends the day before, count gone
    EXPECT_EQ(exceptions_of(id), "2024-03-02 skip - - - - - - - - -");
    // The two parts keep the five occurrences, the skip of the 2nd included.
    auto first = get_series(conn(), id);
    auto second = get_series(conn(), next->id);
    ASSERT_TRUE(first && second);
    // Expansion sees the rule and not the exceptions, so the skipped 2nd still counts: 1 and 2
    // March from the old part, 3 to 5 March from the new one, 2 + 3 = 5. The range is as wide as
    // it goes, so that the rules alone set the limit.
    const auto a = expand_recurrence(*series_recurrence(*first), 0, kLastDayNumber, kNoLimit);
    const auto b = expand_recurrence(*series_recurrence(*second), 0, kLastDayNumber, kNoLimit);
    EXPECT_EQ(a.size() + b.size(), 5u);

    // A count the desk changed is used as sent.
    const std::int64_t other = series_id(daily_count(5));
    // The new part may begin later than the chosen day: the split is at the 3rd, the new series
    // starts on the 4th. A start before the chosen day is refused, as the failed edits show.
    auto changed = update(other, with(with(daily_count(10), "startDate", "2024-03-04"), "title", "Dieci"), "following", "2024-03-03");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->count, 10);
    EXPECT_EQ(changed->start_date, "2024-03-04");

    // Deleting "following" from the third occurrence: until the day before, no count.
    const std::int64_t third = series_id(daily_count(5));
    ASSERT_TRUE(remove(third, "following", "2024-03-03"));
    EXPECT_EQ(rule_of(third), "2024-03-01 daily 1 - 2024-03-02 -");

    // "following" at the first occurrence is the whole: the row keeps its id.
    const std::int64_t whole = series_id(daily_count(5));
    // No split happens here, so nothing is subtracted and the count stays 5. A split with no
    // occurrences before it would leave an empty old series.
    auto same = update(whole, with(daily_count(5), "title", "Tutta"), "following", "2024-03-01");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->id, whole);
    EXPECT_EQ(same->title, "Tutta");
    EXPECT_EQ(same->count, 5);
    ASSERT_TRUE(remove(whole, "following", "2024-03-01"));
    EXPECT_EQ(one("SELECT count(*) FROM agenda_series WHERE id = " + std::to_string(whole)), "0");
}

// The chosen day and the new start differ: the cut is made at Monday the 18th, while the new
// series begins on Wednesday the 20th with its own weekday.
TEST_F(SeriesStore, FollowingOfAWeeklyRuleWithAnUntilDate) {
    const std::int64_t id = series_id(with(weekly_mo_we(), "untilDate", "2024-04-30"));
    move_row(id, "2024-03-13", "2024-03-14");
    move_row(id, "2024-03-20", "2024-03-21");
    auto next = update(id, with(with(weekly_mo_we(), "startDate", "2024-03-20"), "byWeekday", {"WE"}), "following",
                       "2024-03-18");
    ASSERT_TRUE(next);
    // The until date is the day before the chosen one, Sunday 2024-03-17, and not the last real
    // occurrence on the 13th. It replaces the stored 2024-04-30.
    EXPECT_EQ(rule_of(id), "2024-03-11 weekly 1 MO,WE 2024-03-17 -");
    // The input carried no until date, so the new series has none: the old end is not inherited
    // the way an unchanged count is.
    EXPECT_EQ(rule_of(next->id), "2024-03-20 weekly 1 WE - -");
    // The exception of the 20th has left the old series, because that day is now past its end.
    EXPECT_EQ(exceptions_of(id), "2024-03-13 move 2024-03-14 - - - - - - - -");
}

// Each refusal is checked twice, by its exact error and by a snapshot of series and exceptions.
// The last part makes the database itself fail in the middle of a split.
TEST_F(SeriesStore, AFailedEditLeavesTheSeriesAndItsExceptionsAsTheyWere) {
    const std::int64_t id = series_id(daily_count(5));
    skip_row(id, "2024-03-04");
    move_row(id, "2024-03-05", "2024-03-09");
    const std::string before = everything();
    // In a one edit of an all-day series a start time does not count; the title does.
    const json blank_title_odd_time = with(with(daily_count(5), "title", "\t"), "startTime", "99:99");
    // The calls differ in scope, input and kind of edit, so each case carries its own function.
    // They return the bare error, which means a case must be one that fails.
    struct Failure {
        const char* name;
        std::function<AppError()> run;
        AppError expected;
    };
    // All cases run against the same five days, 1 to 5 March. The 6th is the day after the last
    // one, and an interval of 0 falls just under the lower limit of 1.
    const Failure failures[] = {
        {"following that starts before the chosen day",
         [&] { return update(id, with(daily_count(5), "startDate", "2024-03-02"), "following", "2024-03-03").error(); },
         {"crm/invalid-recurrence", "le successive non possono cominciare prima dell'occorrenza scelta"}},
        {"following with a bad input",
         [&] { return update(id, with(daily_count(5), "title", " "), "following", "2024-03-03").error(); },
         {"crm/invalid-input", "il titolo e' obbligatorio"}},
        {"all with a bad rule", [&] { return update(id, with(daily_count(5), "interval", 0), "all", std::nullopt).error(); },
         {"crm/invalid-recurrence", "intervallo fuori dai limiti (1-99)"}},
        {"one with a blank title", [&] { return update(id, blank_title_odd_time, "one", "2024-03-03").error(); },
         {"crm/invalid-input", "il titolo e' obbligatorio"}},
        {"one on a day of no occurrence", [&] { return update(id, daily_count(5), "one", "2024-03-06").error(); },
         {"crm/occurrence-not-found", "nessuna occorrenza il 2024-03-06"}},
        {"delete with an unknown scope", [&] { return remove(id, "most", "2024-03-03").error(); },
         {"crm/invalid-input", "portata sconosciuta: most"}},
    };
    // Comparing after every case, and not once at the end, names the case that changed something.
    // It also keeps the later cases valid, since they assume the series is still as created.
    for (const auto& f : failures) {
        EXPECT_EQ(f.run(), f.expected) << f.name;
        EXPECT_EQ(everything(), before) << f.name;
    }

    // A split that fails at the insert, after the old series was cut:
    // the transaction takes the cut back.
    sql("CREATE TEMP TRIGGER refuse_series BEFORE INSERT ON agenda_series BEGIN SELECT RAISE(ABORT, 'no'); END");
    // RAISE(ABORT) undoes the refused INSERT alone and leaves the transaction open with the
    // earlier cut still in it. The cut disappears because in_transaction rolls back on the error
    // returned, which is why these edits must not be run outside one.
    auto r = update(id, with(daily_count(5), "startDate", "2024-03-03"), "following", "2024-03-03");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "db/constraint");
    EXPECT_EQ(everything(), before);
    sql("DROP TRIGGER refuse_series");
}

// Exceptions are kept or dropped by their original date, tested against the new rule. The day an
// occurrence was moved to plays no part.
TEST_F(SeriesStore, AllRewritesTheSeriesAndDropsTheExceptionsOffTheNewRule) {
    const std::int64_t id = series_id(weekly_mo_we());
    move_row(id, "2024-03-11", "2024-03-12");  // a Monday
    skip_row(id, "2024-03-13");                 // a Wednesday
    skip_row(id, "2024-03-18");                 // a Monday
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, done_at) VALUES (" + std::to_string(id) +
        ", '2024-03-20', 'keep', 'x')");        // a Wednesday
    const std::string created = one("SELECT created_at FROM agenda_series WHERE id = " + std::to_string(id));
    // Sets a creation time that no edit would produce by itself, so a rewrite of the column would
    // show.
    sql("UPDATE agenda_series SET created_at = '2020-01-01T00:00:00Z' WHERE id = " + std::to_string(id));

    // With Monday alone left, the exceptions of the 13th and the 20th, both Wednesdays, fall off
    // the rule. The done mark on the 20th goes with its row.
    auto r = update(id, with(with(with(weekly_mo_we(), "byWeekday", {"MO"}), "title", " Solo lunedi "), "color", "#00ff00"),
                    "all", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, id);
    EXPECT_EQ(r->title, "Solo lunedi");
    EXPECT_EQ(r->color, "#00ff00");
    EXPECT_EQ(r->by_weekday, (std::vector<std::string>{"MO"}));
    EXPECT_EQ(r->created_at, "2020-01-01T00:00:00Z");  // not rewritten
    // The occurrence of the 11th was moved to a Tuesday, which is not on the new rule either, yet
    // it stays because its original day is a Monday.
    EXPECT_EQ(exceptions_of(id),
              "2024-03-11 move 2024-03-12 - - - - - - - -; 2024-03-18 skip - - - - - - - - -");
    (void)created;

    // The kind may change with "all"; an appointment keeps only its occurrence days' exceptions too.
    const std::int64_t anna = member();
    // The new rule is daily from the 18th. That removes the exception of the 11th, now before the
    // start, and keeps the skip of the 18th, which is the first day of the new rule.
    auto appt = update(id, with(with(appointment(anna), "freq", "daily"), "startDate", "2024-03-18"), "all", std::nullopt);
    ASSERT_TRUE(appt);
    EXPECT_EQ(appt->kind, "appointment");
    EXPECT_EQ(appt->days, std::nullopt);
    EXPECT_EQ(appt->start_time, "10:00");
    EXPECT_EQ(exceptions_of(id), "2024-03-18 skip - - - - - - - - -");
}

// The edit writes one exception row, reusing the row already there for that day. The series
// decides whether a time applies, not the allDay flag in the input.
TEST_F(SeriesStore, OneMovesOrChangesTheChosenOccurrence) {
    // A timed series: the new day, time, duration, title and notes of that day only.
    const std::int64_t timed = series_id(with(with(with(with(event("2024-03-01"), "freq", "daily"), "allDay", false),
                                                   "startTime", "18:00"), "durationMin", 60));
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, done_at) VALUES (" + std::to_string(timed) +
        ", '2024-03-05', 'keep', 'fatto')");
    // Mixes fields that count for one occurrence with fields that do not. Kind, frequency and
    // color are ignored, and so is allDay: the series is timed, so 07:15 is stored. Title, notes
    // and time carry blanks to show they are trimmed.
    json change = {{"kind", "task"},        {"title", " Spostata "}, {"notes", " nota "},     {"startDate", "2024-03-09"},
                   {"allDay", true},        {"startTime", " 07:15 "}, {"durationMin", 45},    {"freq", "yearly"},
                   {"color", "not looked at"}};
    auto r = update(timed, change, "one", "2024-03-05");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->kind, "generic");  // the series itself is unchanged
    EXPECT_EQ(r->freq, "daily");
    // The fields after the action are new date, time, duration, title, notes, done mark and the
    // three lesson overrides. The action changed from keep to move on the same row.
    EXPECT_EQ(exceptions_of(timed), "2024-03-05 move 2024-03-09 07:15 45 Spostata nota fatto - - -");  // the mark survives
    // A timed occurrence needs a duration even though the series has one: a missing value is
    // refused, not filled in from the series.
    EXPECT_EQ(update(timed, without(change, "durationMin"), "one", "2024-03-06").error().message, "serve la durata");
    EXPECT_EQ(update(timed, with(change, "startDate", "2024-02-30"), "one", "2024-03-06").error(),
              (AppError{"crm/invalid-date", "data non valida in startDate: \u00AB2024-02-30\u00BB"}));

    // An all-day series ignores any time sent.
    const std::int64_t all_day = series_id(with(event("2024-03-01"), "freq", "daily"));
    // Both time fields end up NULL: the unreadable start time raises no error, and the valid
    // duration of 45 is dropped as well.
    ASSERT_TRUE(update(all_day, with(change, "startTime", "nonsense"), "one", "2024-03-02"));
    EXPECT_EQ(exceptions_of(all_day), "2024-03-02 move 2024-03-09 - - Spostata nota - - - -");

    // A skipped occurrence can be moved back into the agenda.
    skip_row(all_day, "2024-03-03");
    // The target day equals the original one. The result is still a move row, which replaces the
    // skip and brings the occurrence back with its new title and notes.
    ASSERT_TRUE(update(all_day, with(change, "startDate", "2024-03-03"), "one", "2024-03-03"));
    EXPECT_EQ(one("SELECT action || ' ' || date FROM agenda_exceptions WHERE original_date = '2024-03-03'"), "move 2024-03-03");
}

// Room, instructor and capacity are stored on the exception when they differ from the series, so a
// lesson without overrides goes on following the series' own values.
TEST_F(SeriesStore, OneOfALessonKeepsOnlyTheOverridesThatDiffer) {
    const std::int64_t c = course();
    const std::int64_t sala = room("Sala A"), sala_b = room("Sala B"), old_room = room("Vecchia", true);
    const std::int64_t marco = instructor("Marco"), lia = instructor("Lia");
    const json le = with(with(lesson(c), "roomId", sala), "instructorId", marco);
    const std::int64_t id = series_id(le);

    ASSERT_TRUE(update(id, le, "one", "2024-03-13"));
    // The lesson of the 13th lands on the 11th because the input carries the series' own start
    // date, and that is read as the new day. The two blanks after the title enclose empty notes,
    // which differ from the dash of a NULL.
    EXPECT_EQ(exceptions_of(id), "2024-03-13 move 2024-03-11 18:00 60 Pilates  - - - -");  // no overrides

    ASSERT_TRUE(update(id, with(with(with(le, "roomId", sala_b), "instructorId", lia), "capacity", 4), "one", "2024-03-18"));
    EXPECT_EQ(one("SELECT room_id || ' ' || instructor_id || ' ' || capacity FROM agenda_exceptions WHERE original_date = "
                  "'2024-03-18'"),
              std::to_string(sala_b) + " " + std::to_string(lia) + " 4");
    // Without a room or instructor the series' own stay (no override).
    ASSERT_TRUE(update(id, without(without(le, "roomId"), "instructorId"), "one", "2024-03-20"));
    // quote() turns NULL into the text NULL. Joined directly, a single NULL would make the whole
    // result NULL and hide which column it came from.
    EXPECT_EQ(one("SELECT quote(room_id) || quote(instructor_id) || quote(capacity) FROM agenda_exceptions WHERE "
                  "original_date = '2024-03-20'"),
              "NULLNULLNULL");

    // Capacity must be sent, unlike room and instructor, whose absence means the series' own. An
    // archived room is refused here because it would be a new choice for this lesson.
    const std::pair<json, AppError> refusals[] = {
        {without(le, "capacity"), {"crm/invalid-input", "servono i posti della lezione"}},
        {with(le, "capacity", 1000), {"crm/invalid-input", "posti fuori dai limiti (1-999)"}},
        {with(le, "roomId", old_room), {"crm/room-archived", "la sala e' archiviata"}},
        {with(le, "instructorId", 99), {"crm/instructor-not-found", "istruttore inesistente"}},
    };
    // All refusals aim at the 25th and leave no change there, so the same day can take the
    // accepted edit at the end.
    for (const auto& [in, expected] : refusals) EXPECT_EQ(update(id, in, "one", "2024-03-25").error(), expected) << in.dump();

    // The series' own room, archived since, is still usable for one lesson.
    ok("crm_room_update", {{"id", sala}, {"input", {{"name", "Sala A"}, {"archived", true}}}});
    EXPECT_TRUE(update(id, le, "one", "2024-03-25"));
}

// Deleting one occurrence turns its exception into a bare skip: new date, title and mark are
// cleared, so nothing of the earlier move is left in the row.
TEST_F(SeriesStore, OneDeleteSkipsAndWipesTheMoveAndTheMark) {
    const std::int64_t id = series_id(daily_count(5));
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date, title, done_at) VALUES (" +
        std::to_string(id) + ", '2024-03-02', 'move', '2024-03-09', 'T', 'fatto')");
    ASSERT_TRUE(remove(id, "one", "2024-03-02"));
    EXPECT_EQ(exceptions_of(id), "2024-03-02 skip - - - - - - - - -");
    ASSERT_TRUE(remove(id, "one", "2024-03-02"));  // a second time: still one skip row
    EXPECT_EQ(exceptions_of(id), "2024-03-02 skip - - - - - - - - -");
    // Deleting the whole series takes its exceptions along; the skip row from the previous step
    // must be gone too.
    ASSERT_TRUE(remove(id, "all", std::nullopt));
    EXPECT_EQ(count("agenda_series"), 0);
    EXPECT_EQ(count("agenda_exceptions"), 0);
}

// A mark on an untouched occurrence lives in a keep row that exists for the mark alone. On a moved
// occurrence it is one more field of the move row, so removing the mark must not remove the row.
TEST_F(SeriesStore, DoneMarksOfReminders) {
    const json task = with(with(with(event("2024-03-01"), "kind", "task"), "freq", "daily"), "count", 5);
    const std::int64_t id = series_id(task);
    const std::int64_t plain = series_id(event());
    // Goes through the command with JSON arguments and not through a store function, so argument
    // decoding is tested as well. Success returns JSON null.
    auto mark = [&](std::int64_t sid, const char* day, bool done) {
        return run("crm_occurrence_set_done", {{"seriesId", sid}, {"occurrenceDate", day}, {"done", done}});
    };
    EXPECT_EQ(*mark(id, "2024-03-02", true), nullptr);
    EXPECT_EQ(exceptions_of(id), std::string("2024-03-02 keep - - - - - ") + kNow + " - - -");
    ASSERT_TRUE(mark(id, "2024-03-02", false));
    EXPECT_EQ(exceptions_of(id), "");  // a plain occurrence again

    // A moved occurrence gains and loses the mark and stays moved.
    move_row(id, "2024-03-03", "2024-03-08");
    ASSERT_TRUE(mark(id, "2024-03-03", true));
    EXPECT_EQ(exceptions_of(id), std::string("2024-03-03 move 2024-03-08 - - - - ") + kNow + " - - -");
    ASSERT_TRUE(mark(id, "2024-03-03", false));
    EXPECT_EQ(exceptions_of(id), "2024-03-03 move 2024-03-08 - - - - - - - -");

    skip_row(id, "2024-03-04");
    // The cases also fix the order of the checks. An event that is no reminder is refused for its
    // kind although its date is "bad", so the kind comes first. A skipped day counts as no
    // occurrence, both for setting and for clearing the mark.
    const std::pair<json, AppError> refusals[] = {
        {{{"seriesId", 99}, {"occurrenceDate", "2024-03-02"}, {"done", true}}, {"crm/series-not-found", "serie inesistente"}},
        {{{"seriesId", plain}, {"occurrenceDate", "bad"}, {"done", true}},
         {"crm/invalid-input", "solo i promemoria si segnano come fatti"}},
        {{{"seriesId", id}, {"occurrenceDate", "2024-3-2"}, {"done", true}},
         {"crm/invalid-date", "data non valida in occurrenceDate: \u00AB2024-3-2\u00BB"}},
        {{{"seriesId", id}, {"occurrenceDate", "2024-03-06"}, {"done", true}},
         {"crm/occurrence-not-found", "nessuna occorrenza il 2024-03-06"}},  // after the count
        {{{"seriesId", id}, {"occurrenceDate", "2024-03-04"}, {"done", true}},
         {"crm/occurrence-not-found", "nessuna occorrenza il 2024-03-04"}},  // skipped
        {{{"seriesId", id}, {"occurrenceDate", "2024-03-04"}, {"done", false}},
         {"crm/occurrence-not-found", "nessuna occorrenza il 2024-03-04"}},
        {{{"seriesId", id}, {"occurrenceDate", "2024-03-05"}}, {"crm/invalid-input", "argomenti non validi: missing field `done`"}},
    };
    const std::string before = exceptions_of(id);
    for (const auto& [args, expected] : refusals) EXPECT_EQ(fails("crm_occurrence_set_done", args), expected) << args.dump();
    EXPECT_EQ(exceptions_of(id), before);
}

// The stored rows are damaged step by step, and each damage stays in place for the steps after it.
// Errors therefore also show which part is read first.
TEST_F(SeriesStore, ReadersAndStoredDataTheyCannotRead) {
    const std::int64_t a = series_id(weekly_mo_we());
    const std::int64_t b = series_id(daily_count(5));
    move_row(b, "2024-03-03", "2024-03-09");
    skip_row(a, "2024-03-13");
    skip_row(b, "2024-03-01");
    auto all = load_all_series(conn());
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].id, a);
    EXPECT_EQ((*all)[0].by_weekday, (std::vector<std::string>{"MO", "WE"}));
    auto exceptions = load_all_exceptions(conn());
    ASSERT_TRUE(exceptions);
    // The move of the 3rd was inserted before the skip of the 1st, yet the skip comes out first:
    // within a series, exceptions are ordered by original date and not by insertion.
    ASSERT_EQ((*exceptions)[b].size(), 2u);
    EXPECT_EQ((*exceptions)[b][0].action, ExceptionAction::Skip);
    EXPECT_EQ((*exceptions)[b][1].date, parse_date_text("2024-03-09"));
    EXPECT_EQ((*exceptions)[a].size(), 1u);

    // A weekday text with empty pieces and an unknown code: the list keeps the
    // pieces, the rule drops the code.
    sql("UPDATE agenda_series SET by_weekday = ',WE,,XX,MO' WHERE id = " + std::to_string(a));
    auto odd = get_series(conn(), a);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->by_weekday, (std::vector<std::string>{"WE", "XX", "MO"}));
    // Monday is 1 and Wednesday 3. The numbers keep the order of the stored text and are not
    // sorted. The list above has already lost the empty pieces, while XX is dropped here, when the
    // rule is built.
    EXPECT_EQ(series_recurrence(*odd)->weekdays, (std::vector<int>{3, 1}));

    // An exception date in a wrong form: every read of those exceptions fails,
    // naming the column and the text; the other series still reads.
    sql("UPDATE agenda_exceptions SET date = '9/3/2024' WHERE series_id = " + std::to_string(b) + " AND action = 'move'");
    const AppError bad_date{"db/io", "errore di accesso al file: data non valida (date): 9/3/2024"};
    EXPECT_EQ(load_series_exceptions(conn(), b).error(), bad_date);
    EXPECT_EQ(load_all_exceptions(conn()).error(), bad_date);
    // Rewriting the whole series has to read its exceptions to decide which ones stay, so an
    // unreadable one stops the edit before it can be dropped or kept by mistake.
    EXPECT_EQ(update(b, daily_count(5), "all", std::nullopt).error(), bad_date);
    EXPECT_TRUE(load_series_exceptions(conn(), a));
    sql("UPDATE agenda_exceptions SET original_date = '2024-03-1' WHERE series_id = " + std::to_string(a));
    EXPECT_EQ(load_series_exceptions(conn(), a).error(),
              (AppError{"db/io", "errore di accesso al file: data non valida (original_date): 2024-03-1"}));

    // A stored rule that cannot be read: db/corrupt for whatever needs it.
    sql("PRAGMA ignore_check_constraints = ON");
    // The table's CHECK constraints would refuse this frequency, so they are switched off around
    // this one statement and work again for the updates that follow.
    sql("UPDATE agenda_series SET freq = 'hourly' WHERE id = " + std::to_string(b));
    sql("PRAGMA ignore_check_constraints = OFF");
    const AppError corrupt{"db/corrupt", "database illeggibile o corrotto: frequenza non valida nel database"};
    EXPECT_EQ(remove(b, "one", "2024-03-02").error(), corrupt);
    // The same call failed on the exception date a few steps earlier, and that date is still
    // unreadable. Now the rule error comes out, so the stored rule is read before the exceptions,
    // even when the edit is to replace it.
    EXPECT_EQ(update(b, daily_count(5), "all", std::nullopt).error(), corrupt);
    // The kind becomes task because the done command refuses other kinds before it looks at the
    // rule. XX is dropped as an unknown code, which leaves a weekly rule with no day at all, and
    // that is reported as corrupt.
    sql("UPDATE agenda_series SET kind = 'task', freq = 'weekly', by_weekday = 'XX', interval = 1 WHERE id = " +
        std::to_string(b));
    EXPECT_EQ(fails("crm_occurrence_set_done", {{"seriesId", b}, {"occurrenceDate", "2024-03-02"}, {"done", true}}),
              (AppError{"db/corrupt", "database illeggibile o corrotto: serie settimanale senza giorni nel database"}));
    // The date has the right form but names a day that does not exist, so it passes as text and
    // fails once the rule is built from it.
    sql("UPDATE agenda_series SET by_weekday = 'MO', start_date = '2024-02-30' WHERE id = " + std::to_string(b));
    EXPECT_EQ(fails("crm_occurrence_set_done", {{"seriesId", b}, {"occurrenceDate", "2024-03-04"}, {"done", true}}),
              (AppError{"db/corrupt", "database illeggibile o corrotto: data non valida nel database (start_date): 2024-02-30"}));
    // The series itself still reads as stored.
    EXPECT_EQ(ok("crm_series_get", {{"id", b}})["startDate"], "2024-02-30");
}

}  // namespace
}  // namespace vt::test::crm

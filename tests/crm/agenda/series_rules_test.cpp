// The rules of a series through crm_series_create: every refusal with its
// code and message, in the order of the rules (inputs that break several
// rules answer the first), what an accepted input is stored as, and the
// archive checks that a change of an existing series relaxes.
#include "agenda_fixture.h"
#include "crm/classes/catalog.h"
#include "crm/classes/series_rules.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

// Prepares an active and an archived example of a member, a course, a room and an instructor, so a
// test can swap one id for the other and change nothing else in the input.
class SeriesRules : public AgendaArea {
protected:
    void SetUp() override {
        anna = member();
        bruno = archived_member();
        pilates = course("Pilates");
        // The second argument asks for an archived row. The same holds for the room and the
        // instructor below.
        old_course = course("Vecchio", true);
        sala = room("Sala A");
        old_room = room("Magazzino", true);
        marco = instructor("Marco");
        old_instructor = instructor("Gino", true);
    }
    // The ids are filled in by SetUp. GoogleTest builds a new fixture object for each test, so
    // nothing carries over in these fields.
    std::int64_t anna = 0, bruno = 0, pilates = 0, old_course = 0, sala = 0, old_room = 0, marco = 0, old_instructor = 0;
};

// One input with the single answer it must get. Code and message are both compared, so a change of
// wording breaks the row as much as a change of code.
struct Refusal {
    const char* name;
    json input;
    AppError expected;
};

// Shorthand for faults in the fields of an event; the next function does the same for faults in
// the repetition rule. Dates that do not parse and rows that are unknown or archived have codes of
// their own, written out in the table.
AppError input(const char* message) { return {"crm/invalid-input", message}; }
AppError recurrence(const char* message) { return {"crm/invalid-recurrence", message}; }

// Starts from inputs that pass and breaks them one or two fields at a time. Where two rules are
// broken, the expected answer fixes which one is checked first: a blank title with an unknown kind
// answers for the title, and a wrong colour with an unknown frequency answers for the colour.
// Moving a check in the validator can therefore fail rows that concern other rules.
TEST_F(SeriesRules, EveryRefusalInTheOrderOfTheRules) {
    // An all-day event that does not repeat; it starts on 2024-03-11, a Monday. Several of the
    // bases below are made from the same event.
    const json ev = event();
    // The same event at 10:00 for 60 minutes. Its all-day flag has to be turned off, since an
    // all-day event with a time or a duration is refused.
    const json tm = with(with(with(event(), "allDay", false), "startTime", "10:00"), "durationMin", 60);
    const json ap = appointment(anna);
    const json le = lesson(pilates);
    // A complete weekly rule, needed to reach the checks on until and count, because a weekly
    // series without weekdays is refused before them.
    const json wk = with(with(event(), "freq", "weekly"), "byWeekday", {"MO"});
    // The limits on the duration come before the check on midnight. 23:59 for 1 minute would end
    // exactly at midnight but is refused as shorter than 5 minutes, while 23:00 for 61 minutes is
    // within the limits and fails because 1380 + 61 = 1441 passes the 1440 minutes of a day. The
    // shape of the time also comes before the rule on reminders, so a timed reminder without a
    // start is told that the start is missing.
    const Refusal cases[] = {
        // 1 title, before the kind
        {"blank title", with(with(ev, "title", " \u00A0\t"), "kind", "party"), input("il titolo e' obbligatorio")},
        // 2 kind, exact and repeated as sent
        {"kind with a capital", with(ev, "kind", "Generic"), input("tipo di evento sconosciuto: Generic")},
        {"kind with blanks", with(ev, "kind", " task"), input("tipo di evento sconosciuto:  task")},
        // 3 category and member
        {"category on an event", with(ev, "category", "pt"), input("solo gli appuntamenti hanno una categoria")},
        {"category on a lesson", with(le, "category", "trial"), input("solo gli appuntamenti hanno una categoria")},
        {"appointment without member", without(ap, "memberId"), input("l'appuntamento richiede un iscritto")},
        {"appointment of nobody", with(ap, "memberId", 999), {"crm/member-not-found", "iscritto inesistente"}},
        {"appointment of an archived member, no category", without(with(ap, "memberId", bruno), "category"),
         {"crm/member-archived", "l'iscritto e' archiviato"}},
        {"appointment without category", without(ap, "category"), input("categoria dell'appuntamento non valida")},
        {"appointment with a blank category", with(ap, "category", "  "), input("categoria dell'appuntamento non valida")},
        {"appointment with an unknown category", with(ap, "category", "PT"), input("categoria dell'appuntamento non valida")},
        {"event of nobody", with(ev, "memberId", 999), {"crm/member-not-found", "iscritto inesistente"}},
        {"reminder of nobody", with(with(ev, "kind", "task"), "memberId", 999), {"crm/member-not-found", "iscritto inesistente"}},
        // 4 lesson fields
        {"lesson without course", without(le, "courseId"), input("la lezione richiede un corso")},
        {"lesson of no course", with(le, "courseId", 999), {"crm/course-not-found", "corso inesistente"}},
        {"lesson of an archived course", with(le, "courseId", old_course), {"crm/course-archived", "il corso e' archiviato"}},
        {"all-day lesson", with(le, "allDay", true), input("una lezione ha un orario")},
        {"lesson without places", without(le, "capacity"), input("servono i posti della lezione")},
        {"lesson with 0 places", with(le, "capacity", 0), input("posti fuori dai limiti (1-999)")},
        {"lesson with 1000 places", with(le, "capacity", 1000), input("posti fuori dai limiti (1-999)")},
        {"lesson in no room", with(le, "roomId", 999), {"crm/room-not-found", "sala inesistente"}},
        {"lesson in an archived room", with(le, "roomId", old_room), {"crm/room-archived", "la sala e' archiviata"}},
        {"lesson with no instructor", with(le, "instructorId", 999), {"crm/instructor-not-found", "istruttore inesistente"}},
        {"lesson with an archived instructor", with(le, "instructorId", old_instructor),
         {"crm/instructor-archived", "l'istruttore e' archiviato"}},
        {"lesson with a member, and a bad start", with(with(le, "memberId", anna), "startDate", "nope"),
         input("una lezione non ha un iscritto: si prenota")},
        {"event with a course", with(ev, "courseId", pilates), input("solo le lezioni hanno corso, sala, istruttore e posti")},
        {"event with a room", with(ev, "roomId", sala), input("solo le lezioni hanno corso, sala, istruttore e posti")},
        {"appointment with an instructor", with(ap, "instructorId", marco),
         input("solo le lezioni hanno corso, sala, istruttore e posti")},
        {"gym event with places", with(with(ev, "kind", "gym_event"), "capacity", 5),
         input("solo le lezioni hanno corso, sala, istruttore e posti")},
        // 5 start date
        {"start on 30 February", with(ev, "startDate", "2024-02-30"), {"crm/invalid-date", "data non valida in startDate: \u00AB2024-02-30\u00BB"}},
        {"start with a time", with(ev, "startDate", "2024-03-11T10:00"),
         {"crm/invalid-date", "data non valida in startDate: \u00AB2024-03-11T10:00\u00BB"}},
        // 6 all-day or timed
        {"all-day with an empty start time", with(ev, "startTime", ""), input("un evento di tutto il giorno non ha orario")},
        {"all-day with a duration", with(ev, "durationMin", 30), input("un evento di tutto il giorno non ha orario")},
        {"0 days", with(ev, "days", 0), input("giorni fuori dai limiti (1-366)")},
        {"367 days", with(ev, "days", 367), input("giorni fuori dai limiti (1-366)")},
        {"timed with one day", with(tm, "days", 1), input("un evento a orario non ha giorni")},
        {"timed without a start", without(tm, "startTime"), input("serve l'ora d'inizio")},
        {"timed with a blank start", with(tm, "startTime", " \u3000"), input("serve l'ora d'inizio")},
        {"9:00", with(tm, "startTime", "9:00"), input("ora non valida: 9:00")},
        {"09:00:00", with(tm, "startTime", "09:00:00"), input("ora non valida: 09:00:00")},
        {"12:60", with(tm, "startTime", "12:60"), input("ora non valida: 12:60")},
        {"24:00", with(tm, "startTime", "24:00"), input("ora non valida: 24:00")},
        {"trimmed in the message", with(tm, "startTime", " 7.30 "), input("ora non valida: 7.30")},
        {"no duration", without(tm, "durationMin"), input("serve la durata")},
        {"4 minutes", with(tm, "durationMin", 4), input("durata fuori dai limiti (5-1440 minuti)")},
        {"1441 minutes", with(with(tm, "startTime", "00:00"), "durationMin", 1441), input("durata fuori dai limiti (5-1440 minuti)")},
        {"23:59 for 1 minute", with(with(tm, "startTime", "23:59"), "durationMin", 1), input("durata fuori dai limiti (5-1440 minuti)")},
        {"23:00 for 61 minutes", with(with(tm, "startTime", "23:00"), "durationMin", 61), input("l'evento deve finire entro mezzanotte")},
        // 7 reminders
        {"timed reminder", with(tm, "kind", "task"), input("un promemoria dura tutto un giorno")},
        {"two-day reminder", with(with(ev, "kind", "task"), "days", 2), input("un promemoria dura tutto un giorno")},
        {"timed reminder without a time", without(with(tm, "kind", "task"), "startTime"), input("serve l'ora d'inizio")},
        // 8 colour
        {"short colour", with(ev, "color", "#abc"), input("colore non valido: #abc")},
        {"colour without its sign", with(ev, "color", " a1b2c3f "), input("colore non valido: a1b2c3f")},
        {"colour with a g", with(ev, "color", "#12345g"), input("colore non valido: #12345g")},
        {"colour word, before the rule", with(with(ev, "color", "red"), "freq", "hourly"), input("colore non valido: red")},
        // 9 to 16 the rule
        {"unknown frequency, before the interval", with(with(ev, "freq", "hourly"), "interval", 0), recurrence("frequenza sconosciuta")},
        {"frequency with a capital", with(ev, "freq", "Daily"), recurrence("frequenza sconosciuta")},
        {"interval 0", with(with(ev, "freq", "daily"), "interval", 0), recurrence("intervallo fuori dai limiti (1-99)")},
        {"interval 100", with(with(ev, "freq", "daily"), "interval", 100), recurrence("intervallo fuori dai limiti (1-99)")},
        {"lower-case weekday", with(wk, "byWeekday", {"MO", "mo"}), recurrence("giorno della settimana sconosciuto")},
        {"weekday with blanks", with(wk, "byWeekday", {" MO"}), recurrence("giorno della settimana sconosciuto")},
        {"weekly without a weekday",
         with(wk, "byWeekday", json::array()),
         recurrence("i giorni della settimana valgono solo, e sono obbligatori, per le serie settimanali")},
        {"daily with a weekday",
         with(with(ev, "freq", "daily"), "byWeekday", {"MO"}),
         recurrence("i giorni della settimana valgono solo, e sono obbligatori, per le serie settimanali")},
        {"until and count", with(with(wk, "untilDate", "2024-12-31"), "count", 3),
         recurrence("una serie finisce a una data oppure dopo un numero di volte, non entrambe")},
        {"until not a date", with(wk, "untilDate", "31/12/2024"), {"crm/invalid-date", "data non valida in untilDate: \u00AB31/12/2024\u00BB"}},
        {"until the day before the start", with(wk, "untilDate", "2024-03-10"), recurrence("la fine della serie precede l'inizio")},
        {"count 0", with(wk, "count", 0), recurrence("numero di ripetizioni fuori dai limiti (1-1000)")},
        {"count 1001", with(wk, "count", 1001), recurrence("numero di ripetizioni fuori dai limiti (1-1000)")},
        {"single event every two", with(ev, "interval", 2), recurrence("un evento singolo non ha regola di ripetizione")},
        {"single event with a count", with(ev, "count", 1), recurrence("un evento singolo non ha regola di ripetizione")},
        {"single event until its day", with(ev, "untilDate", "2024-03-11"), recurrence("un evento singolo non ha regola di ripetizione")},
        // decoding comes first, in the dispatch
        {"no frequency", without(ev, "freq"), input("argomenti non validi: missing field `freq`")},
    };
    for (const auto& c : cases) {
        // The input goes through the command, not straight to the validator, so the decoding of
        // the arguments is tested too. A failed row does not stop the others, and its name tells
        // which one it was.
        EXPECT_EQ(fails("crm_series_create", {{"input", c.input}}), c.expected) << c.name;
    }
    // No refusal may leave a row behind, so the table must still be empty after the whole list.
    EXPECT_EQ(count("agenda_series"), 0);
}

// Follows accepted inputs from the command to the stored columns. The rows are counted on: later
// queries name ids 1, 2 and 4, so an extra series created in between would make them read the
// wrong row.
TEST_F(SeriesRules, AcceptedInputsAndHowTheyAreStored) {
    // Texts trimmed, blank ones none, one day by default.
    json stored = series(with(with(with(with(event(), "title", "\u2003 Riunione \u00A0"), "notes", "  note  "), "color", " #A1b2C3 "),
                              "category", "   "));
    // The whole object is compared, so a field added to the answer, removed or renamed fails here.
    // Fields that do not apply are present as null, while the missing weekdays are an empty list.
    EXPECT_EQ(stored, (json{{"id", 1},
                            {"kind", "generic"},
                            {"category", nullptr},
                            {"title", "Riunione"},
                            {"notes", "note"},
                            {"color", "#A1b2C3"},
                            {"memberId", nullptr},
                            {"startDate", "2024-03-11"},
                            {"allDay", true},
                            {"startTime", nullptr},
                            {"durationMin", nullptr},
                            {"days", 1},
                            {"freq", "none"},
                            {"interval", 1},
                            {"byWeekday", json::array()},
                            {"untilDate", nullptr},
                            {"count", nullptr},
                            {"createdAt", kNow},
                            {"courseId", nullptr},
                            {"roomId", nullptr},
                            {"instructorId", nullptr},
                            {"capacity", nullptr}}));
    // The answer to the creation must equal a later read, so it can't show a value that was not
    // stored.
    EXPECT_EQ(ok("crm_series_get", {{"id", 1}}), stored);
    // In SQL, joining a NULL to a text gives NULL; quote() turns it into the word NULL, so the
    // three columns can be read in one text. The weekdays are NULL in the table although the
    // answer shows an empty list, and the colour keeps its mixed case.
    EXPECT_EQ(one("SELECT quote(by_weekday) || quote(color) || quote(category) FROM agenda_series WHERE id = 1"),
              "NULL'#A1b2C3'NULL");

    // An appointment keeps its trimmed category; weekdays sorted without repeats.
    json ap = series(with(with(with(appointment(anna), "category", " pt "), "freq", "weekly"), "byWeekday", {"FR", "MO", "FR"}));
    EXPECT_EQ(ap["category"], "pt");
    // FR, MO, FR comes back in week order with the repeat gone.
    EXPECT_EQ(ap["byWeekday"], json({"MO", "FR"}));
    EXPECT_EQ(ap["memberId"], anna);
    // A timed series has no number of days, whereas an all-day one gets 1 by default.
    EXPECT_EQ(ap["days"], nullptr);
    EXPECT_EQ(ap["startTime"], "10:00");
    // The column holds the codes in one text, joined by commas, already sorted and without
    // repeats.
    EXPECT_EQ(one("SELECT by_weekday FROM agenda_series WHERE id = 2"), "MO,FR");

    // A lesson with its room and instructor; the colour left empty is none.
    json le = series(with(with(with(lesson(pilates), "roomId", sala), "instructorId", marco), "color", ""));
    EXPECT_EQ(le["courseId"], pilates);
    EXPECT_EQ(le["roomId"], sala);
    EXPECT_EQ(le["instructorId"], marco);
    EXPECT_EQ(le["capacity"], 10);
    EXPECT_EQ(le["color"], nullptr);
    EXPECT_EQ(le["memberId"], nullptr);

    // Limits that pass.
    const json tm = with(with(event(), "allDay", false), "startTime", " 09:00 ");
    // Values at the edge of what is allowed. 00:00 for 1440 minutes and 23:00 for 60 both end at
    // minute 1440, exactly midnight, and pass. The weekly series on Sundays ends on its start day,
    // Monday 2024-03-11, before its first Sunday on the 17th: it has no occurrence and is still
    // accepted, because the check compares the until day with the start, not with the first
    // occurrence.
    const json accepted[] = {
        with(tm, "durationMin", 5),
        with(with(tm, "startTime", "00:00"), "durationMin", 1440),
        with(with(tm, "startTime", "23:00"), "durationMin", 60),
        with(event(), "days", 366),
        with(with(event(), "kind", "task"), "days", 1),
        with(with(event(), "kind", "gym_event"), "memberId", bruno),  // an archived member is fine here
        with(with(event(), "kind", "task"), "memberId", anna),
        with(with(with(event(), "freq", "weekly"), "byWeekday", {"SU"}), "untilDate", "2024-03-11"),
        with(with(event(), "freq", "monthly"), "count", 1000),
        with(with(event(), "freq", "yearly"), "interval", 99),
    };
    for (const auto& in : accepted) ok("crm_series_create", {{"input", in}});
    // Three series were created before the loop, so id 4 is its first input, whose start time was
    // sent with blanks around it.
    EXPECT_EQ(one("SELECT start_time FROM agenda_series WHERE id = 4"), "09:00");
    // The test creates 13 series, so id 99 does not exist.
    EXPECT_EQ(fails("crm_series_get", {{"id", 99}}), (AppError{"crm/series-not-found", "serie inesistente"}));
}

TEST_F(SeriesRules, AChangeKeepsWhatTheSeriesAlreadyUses) {
    // A lesson made while everything was active, then course, room and instructor archived.
    const std::int64_t c = course("Yoga");
    // Made here and not taken from the fixture, because these rows are archived and one of them
    // deleted during the test.
    const std::int64_t r = room("Sala B");
    const std::int64_t i = instructor("Lia");
    const json in = with(with(lesson(c), "roomId", r), "instructorId", i);
    // The series has to be created before the three updates below; afterwards its course, room and
    // instructor would be refused as archived.
    const std::int64_t id = series_id(in);
    ok("crm_course_update", {{"id", c}, {"input", {{"name", "Yoga"}, {"defaultCapacity", 12}, {"defaultDurationMin", 60}, {"archived", true}}}});
    ok("crm_room_update", {{"id", r}, {"input", {{"name", "Sala B"}, {"archived", true}}}});
    ok("crm_instructor_update", {{"id", i}, {"input", {{"name", "Lia"}, {"archived", true}}}});

    // A copy of the series as it was read at this moment. It serves as the stored state in the
    // calls below, and later changes in the database do not reach it.
    auto stored = get_series(conn(), id);
    ASSERT_TRUE(stored);
    // The last argument is the series being changed. An archived course, room or instructor passes
    // if it is the one that series already uses.
    EXPECT_TRUE(validate_series_input(conn(), input_of(in), &*stored));
    // Newly chosen, each of them is refused, in the order course, room, instructor.
    EXPECT_EQ(validate_series_input(conn(), input_of(in), nullptr).error().code, "crm/course-archived");
    // With an active course in place the check gets past the first archived choice and stops at
    // the room; with an active room too, the next line reaches the instructor. A null last
    // argument means a new series, so nothing is exempt.
    EXPECT_EQ(validate_series_input(conn(), input_of(with(in, "courseId", pilates)), nullptr).error().code, "crm/room-archived");
    EXPECT_EQ(validate_series_input(conn(), input_of(with(with(in, "courseId", pilates), "roomId", sala)), nullptr).error().code,
              "crm/instructor-archived");
    // On the stored series, another archived choice is still refused.
    EXPECT_EQ(validate_series_input(conn(), input_of(with(in, "roomId", old_room)), &*stored).error().code, "crm/room-archived");
    // The exemption belongs to the stored id, not to the act of changing a series: a different
    // archived instructor is refused, and so is a different archived course below.
    EXPECT_EQ(validate_series_input(conn(), input_of(with(in, "instructorId", old_instructor)), &*stored).error().code,
              "crm/instructor-archived");
    EXPECT_EQ(validate_series_input(conn(), input_of(with(in, "courseId", old_course)), &*stored).error().code,
              "crm/course-archived");
    // The one it uses must still exist: deleted (which clears it from the
    // row), the series read before still names it.
    ok("crm_room_delete", {{"id", r}});
    // The archived course is still accepted here, as the one in use, so the check goes on to the
    // room and finds it gone. The exemption covers being archived, not being absent.
    EXPECT_EQ(validate_series_input(conn(), input_of(in), &*stored).error(), (AppError{"crm/room-not-found", "sala inesistente"}));
}

// The text helpers called directly, without the fixture and its rows.
TEST(CrmSeriesTexts, TimesColoursAndTrimming) {
    // An empty minutes value means that the text must be refused.
    struct TimeCase {
        const char* text;
        std::optional<int> minutes;
    };
    // Two digits, a colon and two digits, up to 23:59: 09:05 gives 9 * 60 + 5 = 545. Digits of
    // full width are refused. So is a leading blank, because trimming is left to the caller, as
    // the call with " 18:30 " below shows.
    const TimeCase times[] = {{"00:00", 0},  {"23:59", 1439},     {"09:05", 545},    {"9:05", {}},   {"24:00", {}},
                              {"12:60", {}}, {"12:30:00", {}},    {" 12:30", {}},    {"12-30", {}},  {"１２:３０", {}},
                              {"", {}},      {"ab:cd", {}}};
    for (const auto& c : times) EXPECT_EQ(parse_time_of_day(c.text), c.minutes) << c.text;

    for (const char* good : {"#a1b2c3", "#A1B2C3", "#000000", "#ffFFff"}) EXPECT_TRUE(is_hex_color(good)) << good;
    // Length alone does not decide: "a1b2c3f" has seven characters but no sign, and the last text
    // has seven characters but takes eight bytes in UTF-8. The leading blank is refused here,
    // while a series accepts it because its colour is trimmed before this test.
    for (const char* bad : {"#abc", "a1b2c3f", "#12345g", "#1234567", "", "#", " #a1b2c3", "#a1b2c\u00E9"})
        EXPECT_FALSE(is_hex_color(bad)) << bad;

    EXPECT_EQ(trimmed_or_none(std::nullopt), std::nullopt);
    // A text made only of blanks counts as absent, and the blanks include Unicode ones such as the
    // line separator and the no-break space.
    EXPECT_EQ(trimmed_or_none(std::string("\u2028 \u00A0")), std::nullopt);
    EXPECT_EQ(trimmed_or_none(std::string("\u3000 pt \u0085")), "pt");

    // The start time comes back trimmed, and this is the form that gets stored.
    EXPECT_EQ(validate_time_and_duration(std::string(" 18:30 "), 90).value().start_time, "18:30");
    // 22:00 is minute 1320, and 120 more make 1440, so the event ends exactly at midnight and
    // passes. One minute later the sum is 1441 and the next line expects a refusal.
    EXPECT_EQ(validate_time_and_duration(std::string("22:00"), 120).value().duration_min, 120);
    EXPECT_EQ(validate_time_and_duration(std::string("22:01"), 120).error().message, "l'evento deve finire entro mezzanotte");
    // With both values missing, the start is reported first; the missing duration is named only
    // once a start is given.
    EXPECT_EQ(validate_time_and_duration(std::nullopt, std::nullopt).error().message, "serve l'ora d'inizio");
    EXPECT_EQ(validate_time_and_duration(std::string("10:00"), std::nullopt).error().message, "serve la durata");
}

}  // namespace
}  // namespace vt::test::crm

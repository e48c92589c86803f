/*
 * Turns the raw fields of an agenda series into a checked, normalised form, or into the error of
 * the first rule that fails. validate_series_input drives it: it settles the kind first, since the
 * checks of category, member and lesson fields branch on it, then the start day, the time or the
 * days, and the repetition rule, which needs that start day. The database is read to look up the
 * member, course, room and instructor named, and nothing is written. The time, room and instructor
 * checks are separate functions, so an edit of a single occurrence can apply them without the
 * rest.
 */
#include "crm/classes/series_rules.h"

#include <algorithm>

#include "common/text.h"
#include "crm/agenda/agenda.h"
#include "crm/classes/catalog.h"
#include "crm/dispatch/dates.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

constexpr const char* kTitleRequired = "il titolo e' obbligatorio";
// The braces mark where fill puts the rejected value, so a text that has them goes through fill
// before it becomes an error.
constexpr const char* kUnknownKind = "tipo di evento sconosciuto: {}";
constexpr const char* kCategoryOnlyAppointments = "solo gli appuntamenti hanno una categoria";
constexpr const char* kAppointmentNeedsMember = "l'appuntamento richiede un iscritto";
constexpr const char* kBadCategory = "categoria dell'appuntamento non valida";
constexpr const char* kLessonNeedsCourse = "la lezione richiede un corso";
constexpr const char* kLessonIsTimed = "una lezione ha un orario";
constexpr const char* kLessonNeedsPlaces = "servono i posti della lezione";
constexpr const char* kLessonHasNoMember = "una lezione non ha un iscritto: si prenota";
constexpr const char* kOnlyLessonsHaveCourse = "solo le lezioni hanno corso, sala, istruttore e posti";
constexpr const char* kAllDayHasNoTime = "un evento di tutto il giorno non ha orario";
constexpr const char* kDaysRange = "giorni fuori dai limiti (1-366)";
constexpr const char* kTimedHasNoDays = "un evento a orario non ha giorni";
constexpr const char* kReminderOneDay = "un promemoria dura tutto un giorno";
constexpr const char* kBadColor = "colore non valido: {}";
constexpr const char* kStartTimeRequired = "serve l'ora d'inizio";
constexpr const char* kBadTime = "ora non valida: {}";
constexpr const char* kDurationRequired = "serve la durata";
constexpr const char* kDurationRange = "durata fuori dai limiti (5-1440 minuti)";
constexpr const char* kEndsByMidnight = "l'evento deve finire entro mezzanotte";

// Serves both as the longest duration and as the minute at which the day ends.
constexpr std::int64_t kMinutesPerDay = 1440;

// Gives failures of the repetition rule their own error code, apart from the invalid-input errors
// of the other fields.
AppError invalid_recurrence(const char* message) { return crm_error_new(code::kInvalidRecurrence, message); }

// Both ends belong to the range: with 1 and 99, the values 1 and 99 pass and 0 and 100 fail.
bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Step 3: the category and the member the series names.
CmdResult<std::optional<std::string>> check_category_and_member(sqlite3* conn, const SeriesInput& in, SeriesKind kind) {
    // A blank category counts as absent, so a kind other than an appointment may send spaces here
    // without being refused.
    auto category = trimmed_or_none(in.category);
    if (category && kind != SeriesKind::Appointment) return std::unexpected(err_invalid_input(kCategoryOnlyAppointments));
    switch (kind) {
        case SeriesKind::Appointment: {
            if (!in.member_id) return std::unexpected(err_invalid_input(kAppointmentNeedsMember));
            // The member is looked up before the category is judged, so an appointment with both
            // wrong answers with the member's error.
            auto member = crm_member_get(conn, *in.member_id);
            if (!member) return std::unexpected(std::move(member.error()));
            if (member->archived_at) return std::unexpected(crm_error_new(code::kMemberArchived, msg::kMemberArchived));
            if (!category || !find_word(kCategories, *category)) return std::unexpected(err_invalid_input(kBadCategory));
            return category;
        }
        case SeriesKind::Generic:
        case SeriesKind::GymEvent:
        case SeriesKind::Task:
            // For these kinds the member is optional and needs only to exist; unlike for an
            // appointment, an archived one is accepted.
            if (in.member_id)
                if (auto member = crm_member_get(conn, *in.member_id); !member)
                    return std::unexpected(std::move(member.error()));
            return std::optional<std::string>{};
        // A member named on a lesson is refused later, in check_lesson_fields, after the lesson's
        // own fields have been checked.
        case SeriesKind::Lesson:
            break;
    }
    return std::optional<std::string>{};
}

// Step 4: what only lessons have.
CmdResult<void> check_lesson_fields(sqlite3* conn, const SeriesInput& in, SeriesKind kind, const Series* existing) {
    if (kind != SeriesKind::Lesson) {
        // Presence alone is refused here, so the ids are not looked up for kinds that are not
        // lessons.
        if (in.course_id || in.room_id || in.instructor_id || in.capacity)
            return std::unexpected(err_invalid_input(kOnlyLessonsHaveCourse));
        return {};
    }
    if (!in.course_id) return std::unexpected(err_invalid_input(kLessonNeedsCourse));
    // A course archived after the series was made must not block later edits of that series.
    // Keeping the same course therefore asks only that it exists, while a new series or a change
    // of course needs an active one.
    const bool same_course = existing && existing->course_id == in.course_id;
    if (auto course = same_course ? get_course(conn, *in.course_id) : ensure_course_active(conn, *in.course_id); !course)
        return std::unexpected(std::move(course.error()));
    if (in.all_day) return std::unexpected(err_invalid_input(kLessonIsTimed));
    if (!in.capacity) return std::unexpected(err_invalid_input(kLessonNeedsPlaces));
    if (!places_in_range(*in.capacity)) return std::unexpected(err_invalid_input(kPlacesRange));
    // Without a stored series there is no current room, so whichever room is chosen must pass the
    // active check. The instructor below follows the same pattern.
    const std::optional<std::int64_t> room = existing ? existing->room_id : std::nullopt;
    if (auto ok = check_room_usable(conn, in.room_id, room); !ok) return ok;
    const std::optional<std::int64_t> instructor = existing ? existing->instructor_id : std::nullopt;
    if (auto ok = check_instructor_usable(conn, in.instructor_id, instructor); !ok) return ok;
    if (in.member_id) return std::unexpected(err_invalid_input(kLessonHasNoMember));
    return {};
}

// Steps 9 to 16: the repetition rule, from the start day.
CmdResult<Recurrence> check_rule(const SeriesInput& in, std::int64_t start) {
    Recurrence r;
    r.start = start;
    auto freq = parse_freq(in.freq);
    if (!freq) return std::unexpected(invalid_recurrence(msg::kUnknownFrequency));
    r.freq = *freq;
    if (!in_range(in.interval, 1, 99)) return std::unexpected(invalid_recurrence(msg::kIntervalRange));
    r.interval = in.interval;
    for (const auto& code : in.by_weekday) {
        // Codes are turned into weekday values first, so that sorting and removing repeats work on
        // days and not on their spelling.
        auto w = parse_weekday_code(code);
        if (!w) return std::unexpected(invalid_recurrence(msg::kUnknownWeekday));
        r.weekdays.push_back(*w);
    }
    // Gives the same set of days one form whatever order they were sent in: three codes that name
    // two days leave two sorted entries.
    std::sort(r.weekdays.begin(), r.weekdays.end());
    dedup_weekdays(r.weekdays);
    // One comparison covers two refusals: weekly with no weekdays (true == true) and any other
    // frequency with weekdays (false == false). Weekly with days and non-weekly without them both
    // compare unequal and pass.
    if ((r.freq == Freq::Weekly) == r.weekdays.empty()) return std::unexpected(invalid_recurrence(msg::kWeekdaysOnlyWeekly));
    // A rule ends by date or by number, not both; truncate_series_before keeps to this by clearing
    // the count when it sets an end date.
    if (in.until_date && in.count) return std::unexpected(invalid_recurrence(msg::kUntilOrCount));
    if (in.until_date) {
        auto until = parse_date_arg("untilDate", *in.until_date);
        if (!until) return std::unexpected(std::move(until.error()));
        // An end equal to the start is accepted, which leaves room for the start day itself.
        if (*until < start) return std::unexpected(invalid_recurrence(msg::kEndBeforeStart));
        r.until = *until;
    }
    if (in.count && !in_range(*in.count, 1, 1000)) return std::unexpected(invalid_recurrence(msg::kCountRange));
    r.count = in.count;
    // A single event must carry the neutral values: no end, no count and an interval of 1.
    // Weekdays need no test here, because the weekly check above has already refused them for this
    // frequency.
    if (r.freq == Freq::None && (r.until || r.count || r.interval != 1))
        return std::unexpected(invalid_recurrence(msg::kSingleNoRule));
    return r;
}

}  // namespace

std::optional<int> parse_time_of_day(std::string_view t) {
    auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    // The length is tested first because the digit tests index the text directly; a shorter text
    // must stop before they run. "9:30" fails on length, while "09:30" goes on and gives 9 * 60 +
    // 30 = 570.
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
    const int hours = (t[0] - '0') * 10 + (t[1] - '0');
    const int minutes = (t[3] - '0') * 10 + (t[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

bool is_hex_color(std::string_view t) {
    // The length test also guards t[0] and the iterator past it, so an empty text gives false
    // without being read.
    return t.size() == 7 && t[0] == '#' && std::all_of(t.begin() + 1, t.end(), is_hex_digit);
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The view points into the caller's text, so the result is copied into a string of its own on
    // return.
    const std::string_view t = trim_white_space(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

CmdResult<TimeAndDuration> validate_time_and_duration(const std::optional<std::string>& start_time,
                                                      std::optional<std::int64_t> duration_min) {
    // A blank time is reported as missing, not as malformed, because trimming turns it into none.
    const auto start = trimmed_or_none(start_time);
    if (!start) return std::unexpected(err_invalid_input(kStartTimeRequired));
    const auto minutes = parse_time_of_day(*start);
    if (!minutes) return std::unexpected(err_invalid_input(fill(kBadTime, {*start})));
    if (!duration_min) return std::unexpected(err_invalid_input(kDurationRequired));
    if (!in_range(*duration_min, 5, kMinutesPerDay)) return std::unexpected(err_invalid_input(kDurationRange));
    // The sum is taken in minutes since midnight: 23:00 for 60 minutes gives 1380 + 60 = 1440 and
    // passes, 61 minutes gives 1441 and is refused. A timed event therefore never runs into the
    // next day.
    if (*minutes + *duration_min > kMinutesPerDay) return std::unexpected(err_invalid_input(kEndsByMidnight));
    return TimeAndDuration{*start, *duration_min};
}

CmdResult<void> check_room_usable(sqlite3* conn, std::optional<std::int64_t> chosen, std::optional<std::int64_t> current) {
    if (!chosen) return {};
    // An absent current room never equals a chosen one, so it leads to the active check. The room
    // read is used just for its error.
    auto room = chosen == current ? get_room(conn, *chosen) : ensure_room_active(conn, *chosen);
    if (!room) return std::unexpected(std::move(room.error()));
    return {};
}

CmdResult<void> check_instructor_usable(sqlite3* conn, std::optional<std::int64_t> chosen,
                                        std::optional<std::int64_t> current) {
    if (!chosen) return {};
    auto instructor = get_instructor(conn, *chosen);
    if (!instructor) return std::unexpected(std::move(instructor.error()));
    // The row is read in either case, so a missing instructor is refused even when it is the
    // current one; the archive test applies just to a change.
    if (chosen != current && instructor->archived_at)
        return std::unexpected(crm_error_new(code::kInstructorArchived, msg::kInstructorArchived));
    return {};
}

CmdResult<ValidatedSeries> validate_series_input(sqlite3* conn, const SeriesInput& in, const Series* existing) {
    ValidatedSeries v;

    // 1, 2
    v.title = std::string(trim_white_space(in.title));
    if (v.title.empty()) return std::unexpected(err_invalid_input(kTitleRequired));
    // The kind is matched as sent, without trimming, and the error quotes it unchanged.
    auto kind = find_word(kSeriesKinds, in.kind);
    if (!kind) return std::unexpected(err_invalid_input(fill(kUnknownKind, {in.kind})));
    v.kind = *kind;

    // 3, 4
    auto category = check_category_and_member(conn, in, v.kind);
    if (!category) return std::unexpected(std::move(category.error()));
    v.category = std::move(*category);
    if (auto ok = check_lesson_fields(conn, in, v.kind, existing); !ok) return std::unexpected(std::move(ok.error()));
    if (v.kind != SeriesKind::Lesson) v.member_id = in.member_id;
    if (v.kind == SeriesKind::Lesson) {
        v.course_id = in.course_id;
        v.room_id = in.room_id;
        v.instructor_id = in.instructor_id;
        v.capacity = in.capacity;
    }

    // 5
    auto start = parse_date_arg("startDate", in.start_date);
    if (!start) return std::unexpected(std::move(start.error()));

    // 6
    v.all_day = in.all_day;
    if (in.all_day) {
        if (in.start_time || in.duration_min) return std::unexpected(err_invalid_input(kAllDayHasNoTime));
        // An all-day event without a number of days lasts one, and the stored value is filled in,
        // so later steps can read v.days directly.
        v.days = in.days.value_or(1);
        if (!in_range(*v.days, 1, 366)) return std::unexpected(err_invalid_input(kDaysRange));
    } else {
        if (in.days) return std::unexpected(err_invalid_input(kTimedHasNoDays));
        auto timed = validate_time_and_duration(in.start_time, in.duration_min);
        if (!timed) return std::unexpected(std::move(timed.error()));
        v.start_time = std::move(timed->start_time);
        v.duration_min = timed->duration_min;
    }

    // 7
    if (v.kind == SeriesKind::Task && !(v.all_day && v.days == 1))
        return std::unexpected(err_invalid_input(kReminderOneDay));

    // 8
    v.color = trimmed_or_none(in.color);
    if (v.color && !is_hex_color(*v.color)) return std::unexpected(err_invalid_input(fill(kBadColor, {*v.color})));

    // 9 to 16
    auto rule = check_rule(in, *start);
    // The start day goes into the rule, and stored_form takes the start date back from there.
    if (!rule) return std::unexpected(std::move(rule.error()));
    v.recurrence = std::move(*rule);

    // No occurrence may end after the last day a date can name: an all-day
    // occurrence of several days that starts too near it. A series with an
    // end is refused when any of its occurrences would; a series without an
    // end reaches that day with any rule, so it is refused only when its
    // first occurrence would, and the expansion leaves out the later ones.
    const Recurrence& r = v.recurrence;
    // One-day and timed events end on the day they start, so they cannot run past the last day and
    // skip this test.
    if (v.all_day && *v.days > 1) {
        const bool ends = r.freq == Freq::None || r.until || r.count;
        const auto first = ends ? std::nullopt : first_occurrence(r);
        // The window holds just the starts that would end too late. With 3 days and last day L, a
        // start at L - 1 ends at L + 1, so the search covers L - 3 + 2 = L - 1 up to L. One hit is
        // enough, hence the limit of 1.
        const bool past = ends ? !expand_recurrence(r, kLastDayNumber - *v.days + 2, kLastDayNumber, 1).empty()
                               : first && !ends_by_last_day(*first, *v.days);
        if (past) return std::unexpected(err_invalid_input(msg::kPastLastDay));
    }

    // 17
    v.notes = std::string(trim_white_space(in.notes));
    return v;
}

}  // namespace vt::crm

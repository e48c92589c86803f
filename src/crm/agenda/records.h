// The records of the agenda: the content of a series and its changes and
// removals, the completion mark of a reminder, a member with the caller's
// day, a range of days (arguments); the series, the agenda items with their
// lesson slots and the clashes (results). The allowed words of the texts
// that the handlers test after decoding stand here too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "crm/record_engine.h"
#include "crm/words.h"

namespace vt::crm {

// ---- allowed words -------------------------------------------------------------

enum class SeriesKind { Generic, Appointment, GymEvent, Task, Lesson };
// The texts are the outside form of the kinds. The size argument equals the number of entries, so
// a new kind changes the enum, the list and the size together.
inline constexpr Words<SeriesKind, 5> kSeriesKinds{{{"generic", SeriesKind::Generic},
                                                    {"appointment", SeriesKind::Appointment},
                                                    {"gym_event", SeriesKind::GymEvent},
                                                    {"task", SeriesKind::Task},
                                                    {"lesson", SeriesKind::Lesson}}};

// None means a single occurrence on the start day; the other values repeat in steps of the
// interval. A new value also needs a case in both switches of the recurrence code, in
// expand_recurrence and in the size estimate of its walk, or it expands to no days.
enum class Freq { None, Daily, Weekly, Monthly, Yearly };
inline constexpr Words<Freq, 5> kFreqs{{{"none", Freq::None},
                                        {"daily", Freq::Daily},
                                        {"weekly", Freq::Weekly},
                                        {"monthly", Freq::Monthly},
                                        {"yearly", Freq::Yearly}}};

// Monday first: the order in which a weekly series keeps its days.
enum class Weekday { Mo, Tu, We, Th, Fr, Sa, Su };
// The enum counts from 0 while a recurrence rule numbers its days 1 to 7, so the conversions add
// or take away 1: MO is 0 here and 1 in a rule, SU is 6 and 7. Reordering the enum would shift the
// days of weekly series.
inline constexpr Words<Weekday, 7> kWeekdays{{{"MO", Weekday::Mo},
                                              {"TU", Weekday::Tu},
                                              {"WE", Weekday::We},
                                              {"TH", Weekday::Th},
                                              {"FR", Weekday::Fr},
                                              {"SA", Weekday::Sa},
                                              {"SU", Weekday::Su}}};

// Which occurrences a change or a removal touches.
enum class Scope { One, Following, All };
// SeriesUpdate and SeriesDelete carry the scope as plain text, so decoding alone does not limit it
// to these three words.
inline constexpr Words<Scope, 3> kScopes{{{"one", Scope::One}, {"following", Scope::Following}, {"all", Scope::All}}};

// The category of an appointment; compared after trimming.
enum class Category { Pt, Trial, Consultation };
inline constexpr Words<Category, 3> kCategories{
    {{"pt", Category::Pt}, {"trial", Category::Trial}, {"consultation", Category::Consultation}}};

// ---- arguments -------------------------------------------------------------------

// The content of an agenda series; the handler checks its meaning.
struct SeriesInput {
    // Kept as text, like freq and category, rather than as the enum value; the words are those of
    // kSeriesKinds.
    std::string kind;
    std::optional<std::string> category;
    std::string title;
    std::string notes;
    std::optional<std::string> color;
    std::optional<std::int64_t> member_id;
    // The earliest day an occurrence can have. It also fixes the day of the month for monthly and
    // yearly series: a start on the 31st gives no occurrence in a month of 30 days.
    std::string start_date;
    bool all_day = false;
    // An occurrence without a time is sorted before the timed ones of its day. A moved occurrence
    // may bring its own time, which then replaces this one.
    std::optional<std::string> start_time;
    std::optional<std::int64_t> duration_min;
    // How many days each occurrence covers: 3 with a start on the 10th covers the 10th to the
    // 12th. Absent counts as 1, and the expansion raises smaller values to 1.
    std::optional<std::int64_t> days;
    std::string freq;
    // The step in units of freq: 2 with a weekly series means every other week, counted from the
    // Monday of the start week. Reading a stored rule refuses 0 and negative values.
    std::int64_t interval = 1;
    // Codes from kWeekdays, used by weekly series only. A stored weekly rule without one
    // recognised code is refused.
    std::vector<std::string> by_weekday;
    // The last day on which an occurrence may start, itself included. If count is set too,
    // whichever limit is reached first ends the series.
    std::optional<std::string> until_date;
    // Counts occurrences from the start of the series, not from the range being viewed. Removed
    // and moved ones still use up a number, because exceptions are applied after the expansion.
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> course_id;
    std::optional<std::int64_t> room_id;
    std::optional<std::int64_t> instructor_id;
    std::optional<std::int64_t> capacity;

    // kRecord and fields() are the pair that each record here offers to the record engine: a name,
    // and the list of keys with their members.
    static constexpr const char* kRecord = "SeriesInput";
    static constexpr auto fields() {
        using namespace rec;
        using S = SeriesInput;
        // The strings are the outside key names and are independent of the member names, so a
        // member can be renamed freely while changing a string changes the format. A new member
        // has to be listed here to take part; Series then gains it too, since it reuses this list.
        return std::tuple{req("kind", &S::kind),
                          opt("category", &S::category),
                          req("title", &S::title),
                          def("notes", &S::notes),
                          opt("color", &S::color),
                          opt("memberId", &S::member_id),
                          req("startDate", &S::start_date),
                          req("allDay", &S::all_day),
                          opt("startTime", &S::start_time),
                          opt("durationMin", &S::duration_min),
                          opt("days", &S::days),
                          req("freq", &S::freq),
                          def("interval", &S::interval),
                          def("byWeekday", &S::by_weekday),
                          opt("untilDate", &S::until_date),
                          opt("count", &S::count),
                          opt("courseId", &S::course_id),
                          opt("roomId", &S::room_id),
                          opt("instructorId", &S::instructor_id),
                          opt("capacity", &S::capacity)};
    }
};

// crm_series_update.
struct SeriesUpdate {
    std::int64_t id = 0;
    // The whole content travels under its own key, unlike in Series, where the same keys stand
    // beside the id.
    SeriesInput input;
    std::string scope;
    // Optional here and in SeriesDelete, while SetDone requires it.
    std::optional<std::string> occurrence_date;
    // Optional for updates and deletions; MemberToday and RangeArg require the caller's day.
    std::optional<std::string> today;

    static constexpr const char* kRecord = "SeriesUpdate";
    static constexpr auto fields() {
        using namespace rec;
        using S = SeriesUpdate;
        return std::tuple{req("id", &S::id), req("input", &S::input), req("scope", &S::scope),
                          opt("occurrenceDate", &S::occurrence_date), opt("today", &S::today)};
    }
};

// crm_series_delete.
struct SeriesDelete {
    std::int64_t id = 0;
    std::string scope;
    std::optional<std::string> occurrence_date;
    std::optional<std::string> today;

    static constexpr const char* kRecord = "SeriesDelete";
    static constexpr auto fields() {
        using namespace rec;
        using S = SeriesDelete;
        return std::tuple{req("id", &S::id), req("scope", &S::scope), opt("occurrenceDate", &S::occurrence_date),
                          opt("today", &S::today)};
    }
};

// crm_occurrence_set_done.
struct SetDone {
    // Together with the day below this names one occurrence, which has no id of its own in these
    // records.
    std::int64_t series_id = 0;
    std::string occurrence_date;
    // Carries the wanted state rather than a toggle, so one record form both sets and clears the
    // mark.
    bool done = false;

    static constexpr const char* kRecord = "SetDone";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("seriesId", &SetDone::series_id), req("occurrenceDate", &SetDone::occurrence_date),
                          req("done", &SetDone::done)};
    }
};

// crm_member_appointments, crm_member_bookings.
struct MemberToday {
    std::int64_t member_id = 0;
    std::string today;

    static constexpr const char* kRecord = "MemberToday";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("memberId", &MemberToday::member_id), req("today", &MemberToday::today)};
    }
};

// crm_agenda_range, crm_agenda_conflicts: days, both parsed by the dispatch.
struct RangeArg {
    // All three days are required texts. The record itself does not compare from with to.
    std::string from;
    std::string to;
    std::string today;

    static constexpr const char* kRecord = "RangeArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("from", &RangeArg::from), req("to", &RangeArg::to), req("today", &RangeArg::today)};
    }
};

// ---- results ----------------------------------------------------------------------

// A series: its id, the content it was given and its creation stamp.
struct Series : SeriesInput {
    // The content is inherited, so code that works on a series reads start_date, freq and the rest
    // directly from it.
    std::int64_t id = 0;
    std::string created_at;

    static constexpr const char* kRecord = "Series";
    static constexpr auto fields() {
        // Joins three lists into one flat record: id first, then the keys of SeriesInput, then
        // createdAt. The member pointers of the base apply to a Series unchanged.
        return std::tuple_cat(std::tuple{rec::req("id", &Series::id)}, SeriesInput::fields(),
                              std::tuple{rec::req("createdAt", &Series::created_at)});
    }
};

// The places and counts of a lesson; folded into LessonOccurrence and into
// the lesson items of AgendaItem.
struct LessonSlot {
    std::int64_t course_id = 0;
    // Room and instructor are optional, and so are their names; the course id is required.
    std::optional<std::int64_t> room_id;
    std::optional<std::string> room_name;
    std::optional<std::int64_t> instructor_id;
    std::optional<std::string> instructor_name;
    // A plain number here, although optional in SeriesInput: by the time a slot is filled, the
    // capacity must have been settled.
    std::int64_t capacity = 0;
    std::int64_t booked = 0;
    std::int64_t waiting = 0;
    std::int64_t to_notify = 0;

    static constexpr const char* kRecord = "LessonSlot";
    static constexpr auto fields() {
        using namespace rec;
        using S = LessonSlot;
        return std::tuple{req("courseId", &S::course_id),         opt("roomId", &S::room_id),
                          opt("roomName", &S::room_name),         opt("instructorId", &S::instructor_id),
                          opt("instructorName", &S::instructor_name), req("capacity", &S::capacity),
                          req("booked", &S::booked),              req("waiting", &S::waiting),
                          req("toNotify", &S::to_notify)};
    }
};

// One item of the agenda: an occurrence of a series or an expiry. The
// LessonSlot keys follow only for lesson items.
struct AgendaItem {
    std::string source;
    std::string key;
    // Optional because an expiry is an agenda item too, without being an occurrence of a series.
    std::optional<std::int64_t> series_id;
    std::optional<std::string> occurrence_date;
    std::string kind;
    std::optional<std::string> category;
    std::string title;
    std::optional<std::string> notes;
    std::optional<std::string> color;
    // Both the first and the end day are required, also for an item of a single day.
    std::string date;
    std::string end_date;
    bool all_day = false;
    std::optional<std::string> start_time;
    std::optional<std::int64_t> duration_min;
    std::optional<std::int64_t> member_id;
    std::optional<std::string> member_name;
    std::optional<std::string> detail;
    bool recurring = false;
    // Three states: absent, not done and done. The absent state keeps an item without a mark apart
    // from one that is still open.
    std::optional<bool> done;
    std::optional<LessonSlot> lesson;

    static constexpr const char* kRecord = "AgendaItem";
    static constexpr auto fields() {
        using namespace rec;
        using S = AgendaItem;
        // The last entry is folded in without a key of its own, so the slot's keys share one level
        // with the keys above. A key added to LessonSlot must therefore not repeat one used here.
        return std::tuple{req("source", &S::source),
                          req("key", &S::key),
                          opt("seriesId", &S::series_id),
                          opt("occurrenceDate", &S::occurrence_date),
                          req("kind", &S::kind),
                          opt("category", &S::category),
                          req("title", &S::title),
                          opt("notes", &S::notes),
                          opt("color", &S::color),
                          req("date", &S::date),
                          req("endDate", &S::end_date),
                          req("allDay", &S::all_day),
                          opt("startTime", &S::start_time),
                          opt("durationMin", &S::duration_min),
                          opt("memberId", &S::member_id),
                          opt("memberName", &S::member_name),
                          opt("detail", &S::detail),
                          req("recurring", &S::recurring),
                          opt("done", &S::done),
                          fold(&S::lesson)};
    }
};

// One side of a clash, with just enough to name the item and show its time. Start time and
// duration are required here though optional in AgendaItem, since an overlap within a day needs
// both.
struct ClashItem {
    std::string key;
    std::optional<std::int64_t> series_id;
    std::optional<std::string> occurrence_date;
    std::string title;
    std::string start_time;
    std::int64_t duration_min = 0;
    std::string kind;

    static constexpr const char* kRecord = "ClashItem";
    static constexpr auto fields() {
        using namespace rec;
        using S = ClashItem;
        return std::tuple{req("key", &S::key),     opt("seriesId", &S::series_id), opt("occurrenceDate", &S::occurrence_date),
                          req("title", &S::title), req("startTime", &S::start_time), req("durationMin", &S::duration_min),
                          req("kind", &S::kind)};
    }
};

// Two items of one day that overlap and share a room, an instructor or a member.
struct Clash {
    std::string kind;
    std::string date;
    std::string name;
    // The two sides stay nested under separate keys; folded into one level, their equal key names
    // would collide.
    ClashItem a;
    ClashItem b;

    static constexpr const char* kRecord = "Clash";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("kind", &Clash::kind), req("date", &Clash::date), req("name", &Clash::name),
                          req("a", &Clash::a), req("b", &Clash::b)};
    }
};

}  // namespace vt::crm

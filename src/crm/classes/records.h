// The records of the class catalogue, lessons and bookings: rooms,
// instructors and courses, a lesson, a booking, a copy of bookings, a
// no-show mark, the clashes of a series being edited and the preview of an
// edit (arguments); rooms, instructors, courses with their schedules,
// lessons, bookings, copies and previews (results).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "crm/agenda/agenda.h"
#include "crm/parts.h"
#include "crm/record_engine.h"
#include "crm/words.h"

namespace vt::crm {

// ---- allowed words -------------------------------------------------------------

// What crm_series_impact previews.
enum class ImpactAction { Update, Delete };
// Pairs each accepted word with its enum value; ImpactArg::action holds the word as plain text. A
// new action needs its pair here and a larger count than 2.
inline constexpr Words<ImpactAction, 2> kImpactActions{{{"update", ImpactAction::Update}, {"delete", ImpactAction::Delete}}};

// ---- catalogue inputs --------------------------------------------------------------

// Each catalogue entry is its data; what the desk sends adds whether it is
// archived, what the CRM answers adds its id and stamps.

struct RoomData {
    std::string name;
    // Optional, so a room without a stated capacity differs from one with 0 places.
    std::optional<std::int64_t> capacity;
    std::optional<std::string> color;

    // The input and entry types built on this data inherit the name, and RoomInput and Room each
    // declare their own to hide it.
    static constexpr const char* kRecord = "RoomData";
    // Ties each key to a pointer to its member, which lets the two spellings differ, as
    // defaultRoomId and default_room_id do further down. Being static, the list needs no object,
    // so the templates below can join it to others. A new member needs its entry here as well.
    // Members of type std::optional are bound with opt or opt_omitted throughout, so change the
    // type and the binding together.
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("name", &RoomData::name), opt("capacity", &RoomData::capacity),
                          opt("color", &RoomData::color)};
    }
};

// The phone is a plain string, so a missing one and an empty one cannot be told apart once stored
// here; the colour keeps that difference through its optional.
struct InstructorData {
    std::string name;
    std::string phone;
    std::optional<std::string> color;

    static constexpr const char* kRecord = "InstructorData";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("name", &InstructorData::name), def("phone", &InstructorData::phone),
                          opt("color", &InstructorData::color)};
    }
};

// Capacity and duration are plain numbers bound with req, while the room and the instructor are
// optional ids, so a course can exist without either of them.
struct CourseData {
    std::string name;
    std::string description;
    std::optional<std::string> color;
    std::int64_t default_capacity = 0;
    std::int64_t default_duration_min = 0;
    std::optional<std::int64_t> default_room_id;
    std::optional<std::int64_t> default_instructor_id;

    static constexpr const char* kRecord = "CourseData";
    static constexpr auto fields() {
        using namespace rec;
        using S = CourseData;
        return std::tuple{req("name", &S::name),
                          def("description", &S::description),
                          opt("color", &S::color),
                          req("defaultCapacity", &S::default_capacity),
                          req("defaultDurationMin", &S::default_duration_min),
                          opt("defaultRoomId", &S::default_room_id),
                          opt("defaultInstructorId", &S::default_instructor_id)};
    }
};

// The catalogue's arguments: the data, then the archived switch.
template <class Data>
struct CatalogueInput : Data {
    // A value built in code starts as not archived. The switch sits outside Data, so
    // CatalogueEntry, which shares the same data, does not carry it.
    bool archived = false;

    static constexpr auto fields() {
        // Adds one key after those of the data: RoomInput has name, capacity, color and archived.
        // The pointers taken from Data still work on the derived object, because a pointer to a
        // base member converts to one of the derived class.
        return std::tuple_cat(Data::fields(), std::tuple{rec::def("archived", &CatalogueInput::archived)});
    }
};

// Distinct types rather than aliases, since each needs a kRecord of its own to hide the inherited
// one. The field list comes unchanged from the template.
struct RoomInput : CatalogueInput<RoomData> { static constexpr const char* kRecord = "RoomInput"; };
struct InstructorInput : CatalogueInput<InstructorData> { static constexpr const char* kRecord = "InstructorInput"; };
struct CourseInput : CatalogueInput<CourseData> { static constexpr const char* kRecord = "CourseInput"; };

// ---- lesson and booking arguments ------------------------------------------------------

// crm_lesson_get.
struct LessonArg {
    std::int64_t series_id = 0;
    // The day on which the rule places the lesson, not the day a move shifts it to. It is
    // unchecked text at this point; crm_lesson_get parses it before anything is read.
    std::string occurrence_date;
    std::string today;

    static constexpr const char* kRecord = "LessonArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("seriesId", &LessonArg::series_id), req("occurrenceDate", &LessonArg::occurrence_date),
                          req("today", &LessonArg::today)};
    }
};

// crm_booking_create, crm_booking_check (which ignores `force`).
struct BookingArg {
    // The series and the occurrence date together name the lesson, as in LessonKey; neither is
    // enough alone, because a series has many dates and a date can have many lessons.
    std::int64_t series_id = 0;
    std::string occurrence_date;
    std::int64_t member_id = 0;
    // Starts false and is bound with def rather than req, so forcing has to be asked for.
    bool force = false;
    std::string today;

    static constexpr const char* kRecord = "BookingArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("seriesId", &BookingArg::series_id), req("occurrenceDate", &BookingArg::occurrence_date),
                          req("memberId", &BookingArg::member_id), def("force", &BookingArg::force),
                          req("today", &BookingArg::today)};
    }
};

// crm_booking_copy.
struct CopyArg {
    // Source and target are two full lesson keys, so a copy can run between two dates of one
    // series as well as between two series.
    std::int64_t from_series_id = 0;
    std::string from_date;
    std::int64_t to_series_id = 0;
    std::string to_date;
    bool force = false;
    std::string today;

    static constexpr const char* kRecord = "CopyArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("fromSeriesId", &CopyArg::from_series_id), req("fromDate", &CopyArg::from_date),
                          req("toSeriesId", &CopyArg::to_series_id),     req("toDate", &CopyArg::to_date),
                          def("force", &CopyArg::force),                 req("today", &CopyArg::today)};
    }
};

// crm_booking_set_no_show.
struct NoShow {
    std::int64_t id = 0;
    // Carries the wanted state rather than a request to flip it, so sending the same mark twice
    // asks for the same result. It is bound with req, unlike `force`, so the caller has to say
    // which state is meant.
    bool no_show = false;
    std::string today;

    static constexpr const char* kRecord = "NoShow";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &NoShow::id), req("noShow", &NoShow::no_show), req("today", &NoShow::today)};
    }
};

// crm_lesson_conflicts.
struct ConflictsArg {
    SeriesInput input;
    // Names a series to leave out, so that one being edited need not clash with its own stored
    // lessons. A series not yet saved has no id to give, hence the optional.
    std::optional<std::int64_t> exclude_series_id;
    std::string today;

    static constexpr const char* kRecord = "ConflictsArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("input", &ConflictsArg::input), opt("excludeSeriesId", &ConflictsArg::exclude_series_id),
                          req("today", &ConflictsArg::today)};
    }
};

// crm_series_impact.
struct ImpactArg {
    std::int64_t id = 0;
    // Plain text, so the type does not rule out an unknown word; the accepted ones are those of
    // kImpactActions.
    std::string action;
    // A delete has no new series data to send, so this may be empty. Nothing in the record ties it
    // to `action`: an update without an input can be represented too, and code that reads the
    // input must test for it first.
    std::optional<SeriesInput> input;
    std::string scope;
    std::optional<std::string> occurrence_date;
    std::string today;

    static constexpr const char* kRecord = "ImpactArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &ImpactArg::id),       req("action", &ImpactArg::action),
                          opt("input", &ImpactArg::input), req("scope", &ImpactArg::scope),
                          opt("occurrenceDate", &ImpactArg::occurrence_date), req("today", &ImpactArg::today)};
    }
};

// ---- results: catalogue ------------------------------------------------------------------

// The catalogue's results: the id, the data and the stamps.
template <class Data>
struct CatalogueEntry : Data, Stamps {
    // Declared here and not in the data, so the input types have no place for an id.
    std::int64_t id = 0;

    static constexpr auto fields() {
        // The order is id, data, stamps. For a course that is the id, seven data keys and the
        // stamps, which together make the ten keys CourseListItem mentions.
        return std::tuple_cat(std::tuple{rec::req("id", &CatalogueEntry::id)}, Data::fields(), Stamps::fields());
    }
};

// Room and RoomInput share RoomData as a base but are unrelated to each other, so neither can be
// passed by mistake where the other is expected. Code that needs just the data can take a RoomData
// reference and accept both.
struct Room : CatalogueEntry<RoomData> { static constexpr const char* kRecord = "Room"; };
struct Instructor : CatalogueEntry<InstructorData> { static constexpr const char* kRecord = "Instructor"; };
struct Course : CatalogueEntry<CourseData> { static constexpr const char* kRecord = "Course"; };

// A lesson series of a course that still has lessons ahead.
struct CourseSchedule {
    std::int64_t series_id = 0;
    std::string freq;
    std::vector<std::string> by_weekday;
    std::string start_date;
    // Empty when the series has no end date.
    std::optional<std::string> until_date;
    // Missing values stay visible in this record. A Lesson instead turns a missing start time into
    // "" and a missing duration or capacity into 0, so the two records cannot be compared member
    // by member without allowing for that.
    std::optional<std::string> start_time;
    std::optional<std::int64_t> duration_min;
    std::optional<std::int64_t> room_id;
    // Optional apart from the id, so the record can hold an id for which no name was found.
    std::optional<std::string> room_name;
    std::optional<std::int64_t> instructor_id;
    std::optional<std::string> instructor_name;
    std::optional<std::int64_t> capacity;

    static constexpr const char* kRecord = "CourseSchedule";
    static constexpr auto fields() {
        using namespace rec;
        using S = CourseSchedule;
        return std::tuple{req("seriesId", &S::series_id),
                          req("freq", &S::freq),
                          req("byWeekday", &S::by_weekday),
                          req("startDate", &S::start_date),
                          opt("untilDate", &S::until_date),
                          opt("startTime", &S::start_time),
                          opt("durationMin", &S::duration_min),
                          opt("roomId", &S::room_id),
                          opt("roomName", &S::room_name),
                          opt("instructorId", &S::instructor_id),
                          opt("instructorName", &S::instructor_name),
                          opt("capacity", &S::capacity)};
    }
};

// The ten keys of Course, then its schedules.
struct CourseListItem {
    // Held as a member and folded in, so its keys stand beside `schedules` and not under a key of
    // their own. A key added to Course therefore appears here too and must not be called
    // `schedules`.
    Course course;
    std::vector<CourseSchedule> schedules;

    static constexpr const char* kRecord = "CourseListItem";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{fold(&CourseListItem::course), req("schedules", &CourseListItem::schedules)};
    }
};

// ---- results: lessons and bookings -----------------------------------------------------------

struct Booking {
    std::int64_t id = 0;
    std::int64_t series_id = 0;
    // Stays the original date when the lesson moves, which is what keeps the booking attached to
    // it.
    std::string occurrence_date;
    std::int64_t member_id = 0;
    std::string member_name;
    // The counts in lessons.cpp tell three words apart: 'booked' and 'no_show' each take a place,
    // and 'waiting' is on the waiting list. Rows with other words add nothing to those counts.
    std::string status;
    // A plain list and not an optional, so a booking with nothing forced has an empty one.
    std::vector<std::string> forced;
    std::optional<std::string> promoted_at;
    std::optional<std::string> notified_at;
    // Keep this in step with BookingCounts::to_notify, which counts a row that is 'booked', has
    // promoted_at set and has notified_at still NULL. A promoted member marked as no_show no
    // longer counts there.
    bool to_notify = false;
    std::string created_at;
    std::optional<std::string> cancelled_at;
    std::optional<std::string> attended_at;

    static constexpr const char* kRecord = "Booking";
    static constexpr auto fields() {
        using namespace rec;
        using S = Booking;
        return std::tuple{req("id", &S::id),
                          req("seriesId", &S::series_id),
                          req("occurrenceDate", &S::occurrence_date),
                          req("memberId", &S::member_id),
                          req("memberName", &S::member_name),
                          req("status", &S::status),
                          req("forced", &S::forced),
                          opt("promotedAt", &S::promoted_at),
                          opt("notifiedAt", &S::notified_at),
                          req("toNotify", &S::to_notify),
                          req("createdAt", &S::created_at),
                          opt("cancelledAt", &S::cancelled_at),
                          opt("attendedAt", &S::attended_at)};
    }
};

// The thirteen keys of Booking, then where and when its lesson is.
struct MemberBooking {
    Booking booking;
    // The day the lesson takes place, next to the occurrence date inside `booking`. For a lesson
    // moved from Monday to Wednesday the booking says Monday and this says Wednesday.
    std::string date;
    std::string start_time;
    std::string title;
    std::optional<std::string> room_name;

    static constexpr const char* kRecord = "MemberBooking";
    static constexpr auto fields() {
        using namespace rec;
        using S = MemberBooking;
        return std::tuple{fold(&S::booking), req("date", &S::date), req("startTime", &S::start_time),
                          req("title", &S::title), opt("roomName", &S::room_name)};
    }
};

struct MemberBookings {
    // Neither list is optional, so a member without bookings has two empty lists.
    std::vector<MemberBooking> upcoming;
    std::vector<MemberBooking> past;

    static constexpr const char* kRecord = "MemberBookings";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("upcoming", &MemberBookings::upcoming), req("past", &MemberBookings::past)};
    }
};

struct LessonOccurrence {
    // crm_lesson_get fills this record by position. Adding, removing or reordering a member means
    // changing that initialiser too, and two strings swapped by accident would still compile.
    std::int64_t series_id = 0;
    std::string occurrence_date;
    std::string date;
    std::string start_time;
    std::int64_t duration_min = 0;
    std::string title;
    std::string notes;
    std::optional<std::string> color;
    std::string course_name;
    // Follows `date` and not `occurrence_date`, so a lesson moved to a later day is not past until
    // that day is over.
    bool past = false;
    // Folded, so the room, instructor, capacity and counts stand beside the lesson's own keys. A
    // key added to LessonSlot must not repeat one listed here.
    LessonSlot slot;
    std::vector<Booking> bookings;

    static constexpr const char* kRecord = "LessonOccurrence";
    static constexpr auto fields() {
        using namespace rec;
        using S = LessonOccurrence;
        return std::tuple{req("seriesId", &S::series_id),
                          req("occurrenceDate", &S::occurrence_date),
                          req("date", &S::date),
                          req("startTime", &S::start_time),
                          req("durationMin", &S::duration_min),
                          req("title", &S::title),
                          req("notes", &S::notes),
                          opt("color", &S::color),
                          req("courseName", &S::course_name),
                          req("past", &S::past),
                          fold(&S::slot),
                          req("bookings", &S::bookings)};
    }
};

// A lesson of another series that would share a room or an instructor.
struct LessonBrief {
    std::string date;
    std::string start_time;
    std::string title;
    // Series come in more kinds than "lesson", and LessonReader refuses the others, so the word
    // travels with the brief.
    std::string kind;

    static constexpr const char* kRecord = "LessonBrief";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("date", &LessonBrief::date), req("startTime", &LessonBrief::start_time),
                          req("title", &LessonBrief::title), req("kind", &LessonBrief::kind)};
    }
};

// A member that a copy of bookings left out; `reasons` only with "needsForce".
struct BookingIssue {
    std::int64_t member_id = 0;
    std::string member_name;
    std::string reason;
    // The optional separates no list from an empty one. This is the one key in these records bound
    // with opt_omitted; the other optional members use opt.
    std::optional<std::vector<std::string>> reasons;

    static constexpr const char* kRecord = "BookingIssue";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("memberId", &BookingIssue::member_id), req("memberName", &BookingIssue::member_name),
                          req("reason", &BookingIssue::reason), opt_omitted("reasons", &BookingIssue::reasons)};
    }
};

struct CopyResult {
    std::int64_t booked = 0;
    std::int64_t waiting = 0;
    // One entry for each member left out, with the name and reason, whereas the members who were
    // copied appear just as numbers above.
    std::vector<BookingIssue> skipped;

    static constexpr const char* kRecord = "CopyResult";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("booked", &CopyResult::booked), req("waiting", &CopyResult::waiting),
                          req("skipped", &CopyResult::skipped)};
    }
};

struct ImpactResult {
    // The two numbers have different units, bookings and lessons, so either can be the larger: one
    // lesson may have many bookings, and many lessons may have none.
    std::int64_t cancelled_bookings = 0;
    std::int64_t lessons = 0;

    static constexpr const char* kRecord = "ImpactResult";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("cancelledBookings", &ImpactResult::cancelled_bookings),
                          req("lessons", &ImpactResult::lessons)};
    }
};

}  // namespace vt::crm

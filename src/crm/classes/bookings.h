// Bookings of lessons: a member booked while places are free, else on the
// waiting list; the two warnings a booking confirms; cancelling, deleting
// and the promotion of the waiting list into freed places; no-shows; the
// mark that a promoted member was told; copying the members of one lesson
// into another; a member's lessons and the promoted bookings to notify.
//
// Places are counted inside the command's transaction right before each
// insertion and each promotion, so two bookings for the last place never
// both end booked. The queries take a closed choice of conditions, each one
// fixed statement text with its values bound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/app_error.h"
#include "crm/agenda/agenda.h"
#include "crm/args.h"
#include "crm/classes/lessons.h"
#include "crm/classes/records.h"
#include "crm/sql.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// ---- reading -----------------------------------------------------------------------

// The bookings of one lesson: those not cancelled, or those holding a place.
enum class OfLesson { Live, HoldingPlace };
// The bookings of one member: those not cancelled, or those still booked or waiting.
enum class OfMember { Live, BookedOrWaiting };

// In order of creation (created_at, then id).
CmdResult<std::vector<Booking>> query_lesson_bookings(sqlite3* conn, OfLesson which, std::int64_t series_id,
                                                      std::string_view occurrence_date);
CmdResult<std::vector<Booking>> query_member_bookings(sqlite3* conn, OfMember which, std::int64_t member_id);

// The twelve booking columns of the queries above, with `forced` split and
// `toNotify` computed.
Booking booking_row_mapper(const SqlRow& row);

// {"crm/booking-not-found", "prenotazione inesistente"}.
CmdResult<Booking> get_booking(sqlite3* conn, std::int64_t id);

// The live bookings of a lesson for display: those holding a place by
// member name (lower-cased, then bytewise), ties by id; then the waiting
// list in its order of creation.
CmdResult<std::vector<Booking>> lesson_bookings(sqlite3* conn, std::int64_t series_id, std::string_view occurrence_date);

// ---- writing -----------------------------------------------------------------------

// Why insert_booking wrote nothing.
struct BookingRefusal {
    enum class Kind { Archived, Already, NeedsForce };
    Kind kind = Kind::Archived;
    std::vector<std::string> reasons;  // NeedsForce: the warning codes
};

// The warning codes of the member on the day (the subscriptions area's rule).
CmdResult<std::vector<std::string>> booking_warnings(const Ctx& ctx, std::int64_t member_id, std::int64_t day);

// Books the member into the lesson: refused when the member is archived,
// already holds a live booking of it, or has warnings and no force; else
// booked while the places taken are below the capacity, waiting otherwise.
CmdResult<std::variant<Booking, BookingRefusal>> insert_booking(const Ctx& ctx, const Lesson& lesson,
                                                                std::int64_t member_id, bool force);

// Fills the free places of a lesson that is not past from its waiting list,
// longest waiting first; nothing for a lesson that no longer exists.
CmdResult<void> promote_waiting_list(LessonReader& lessons, std::int64_t series_id, std::string_view occurrence_date,
                                     std::int64_t today, std::string_view now);
CmdResult<void> promote_waiting_list(sqlite3* conn, std::int64_t series_id, std::string_view occurrence_date,
                                     std::int64_t today, std::string_view now);

// Whose bookings delete_bookings_and_promote removes: one booking by id, or
// every booking of a member.
enum class BookingsOf { Booking, Member };

// Deletes the bookings and then promotes the waiting lists of the lessons
// not past where they held places, by series id and then date.
CmdResult<void> delete_bookings_and_promote(sqlite3* conn, BookingsOf which, std::int64_t id, std::int64_t today,
                                            std::string_view now);

// Only the status and its time: no test, no promotion, no attendance.
CmdResult<void> mark_booking_cancelled(sqlite3* conn, std::int64_t id, std::string_view now);

// Cancels the member's booked and waiting bookings of lessons not past (as
// crm_booking_cancel does, promotion included); the bookings of lessons that
// no longer exist are marked cancelled without promotion.
CmdResult<void> cancel_member_future_bookings(const Ctx& ctx, std::int64_t member_id);

// Deletes every booking of the member with promotion (the member deletion).
CmdResult<void> delete_member_bookings(const Ctx& ctx, std::int64_t member_id);

// ---- handlers ------------------------------------------------------------------------

CmdResult<std::vector<std::string>> crm_booking_check(const Ctx& ctx, BookingArg& arg);
CmdResult<Booking> crm_booking_create(const Ctx& ctx, BookingArg& arg);
CmdResult<Booking> crm_booking_cancel(const Ctx& ctx, IdToday& arg);
CmdResult<void> crm_booking_delete(const Ctx& ctx, IdMaybeToday& arg);
CmdResult<Booking> crm_booking_set_no_show(const Ctx& ctx, NoShow& arg);
CmdResult<Booking> crm_booking_set_notified(const Ctx& ctx, Id& arg);
CmdResult<CopyResult> crm_booking_copy(const Ctx& ctx, CopyArg& arg);

// The member's lessons: the 20 nearest ahead and the 20 latest past
// (MemberBookings), the answer written as text (wire/record_text.h).
CmdResult<json> crm_member_bookings(const Ctx& ctx, MemberToday& arg);
// Promoted bookings of lessons not past that nobody has told yet, by day and
// time (MemberBooking items), the answer written as text.
CmdResult<json> crm_bookings_to_notify(const Ctx& ctx, TodayOnly& arg);

}  // namespace vt::crm

// The rows of the agenda, the class catalogue, lessons and bookings: one
// declaration each; the areas bind their handlers (table.h).
#include "crm/args.h"
#include "crm/classes/records.h"
#include "crm/dispatch/rows.h"
#include "crm/dispatch/table.h"

namespace vt::crm {

// Fixes, for each agenda, class and booking command, the record its `args` decode into and how its
// day of reference is found. Required refuses a call without a valid `today`, Optional falls back
// to the UTC date of ctx.now, and None leaves ctx.today at its default 0, so the handler of such a
// row must not rely on it. The rules of rows.cpp are declared before this runs, and the areas bind
// afterwards.
void declare_agenda_rows(Binder& b) {
    using T = Today;
    // Order matters: `from` lands in ctx.dates[0] and `to` in ctx.dates[1], and a bad `from` is
    // reported first. The array behind this list lives only until the function returns.
    const std::initializer_list<DateField<RangeArg>> range = {{&RangeArg::from, "from"}, {&RangeArg::to, "to"}};

    // writes
    b.declare<T::None, Input<SeriesInput>>("crm_series_create");
    b.declare<T::Optional, SeriesUpdate>("crm_series_update");
    b.declare<T::Optional, SeriesDelete>("crm_series_delete");
    b.declare<T::None, SetDone>("crm_occurrence_set_done");
    b.declare<T::None, Input<RoomInput>>("crm_room_create");
    b.declare<T::None, IdInput<RoomInput>>("crm_room_update");
    b.declare<T::None, Input<InstructorInput>>("crm_instructor_create");
    b.declare<T::None, IdInput<InstructorInput>>("crm_instructor_update");
    b.declare<T::None, Input<CourseInput>>("crm_course_create");
    b.declare<T::None, IdInput<CourseInput>>("crm_course_update");
    b.declare<T::Required, BookingArg>("crm_booking_create");
    b.declare<T::Required, IdToday>("crm_booking_cancel");
    b.declare<T::Required, NoShow>("crm_booking_set_no_show");
    b.declare<T::None, Id>("crm_booking_set_notified");
    b.declare<T::None, Id>("crm_room_delete");
    b.declare<T::None, Id>("crm_instructor_delete");
    b.declare<T::None, Id>("crm_course_delete");
    b.declare<T::Optional, IdMaybeToday>("crm_booking_delete");
    b.declare<T::Required, CopyArg>("crm_booking_copy");

    // reads
    b.declare<T::Required, RangeArg>("crm_agenda_range", range);
    b.declare<T::Required, MemberToday>("crm_member_appointments");
    b.declare<T::None, Id>("crm_series_get");
    b.declare<T::None, ListArg>("crm_room_list");        // `today` decoded, never parsed
    b.declare<T::None, ListArg>("crm_instructor_list");  // likewise
    // Same record as the two lists above, but here the text of `today` is parsed, so a malformed
    // day that they let through ends this call with an error.
    b.declare<T::Optional, ListArg>("crm_course_list");
    b.declare<T::Required, LessonArg>("crm_lesson_get");
    b.declare<T::Required, ConflictsArg>("crm_lesson_conflicts");
    b.declare<T::Required, ImpactArg>("crm_series_impact");
    b.declare<T::Required, BookingArg>("crm_booking_check");  // answers {"reasons": [...]}
    b.declare<T::Required, MemberToday>("crm_member_bookings");
    b.declare<T::Required, TodayOnly>("crm_bookings_to_notify");
    b.declare<T::Required, RangeArg>("crm_agenda_conflicts", range);
}

}  // namespace vt::crm

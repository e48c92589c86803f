// The classes area's table: rooms, instructors and courses, lessons,
// bookings, the clashes of the agenda and the impact of a series edit. The
// area offers the members area the cancelling and the removal of a member's
// bookings (services.h); the bookings read a member's warnings from the
// subscriptions area.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/classes/bookings.h"
#include "crm/classes/catalog.h"
#include "crm/classes/clashes.h"
#include "crm/classes/impact.h"
#include "crm/classes/lessons.h"
#include "crm/classes/records.h"

namespace vt::crm {

Area classes_area() {
    return {
        .name = "classes",
        .rows =
            {
                // rooms, instructors, courses
                write_row<Input<RoomInput>>("crm_room_create").handler(&crm_room_create),
                write_row<IdInput<RoomInput>>("crm_room_update").handler(&crm_room_update),
                write_row<Id>("crm_room_delete").handler(&crm_room_delete),
                read_row<ListArg>("crm_room_list").handler(&crm_room_list),  // `today` decoded, never parsed
                write_row<Input<InstructorInput>>("crm_instructor_create").handler(&crm_instructor_create),
                write_row<IdInput<InstructorInput>>("crm_instructor_update").handler(&crm_instructor_update),
                write_row<Id>("crm_instructor_delete").handler(&crm_instructor_delete),
                read_row<ListArg>("crm_instructor_list").handler(&crm_instructor_list),  // likewise
                write_row<Input<CourseInput>>("crm_course_create").handler(&crm_course_create),
                write_row<IdInput<CourseInput>>("crm_course_update").handler(&crm_course_update),
                write_row<Id>("crm_course_delete").handler(&crm_course_delete),
                read_row<ListArg, Today::Optional>("crm_course_list").handler(&crm_course_list),

                // lessons
                read_row<LessonArg, Today::Required>("crm_lesson_get").handler(&crm_lesson_get),
                read_row<ConflictsArg, Today::Required>("crm_lesson_conflicts").handler(&crm_lesson_conflicts),

                // bookings
                write_row<BookingArg, Today::Required>("crm_booking_create").handler(&crm_booking_create),
                write_row<IdToday, Today::Required>("crm_booking_cancel").handler(&crm_booking_cancel),
                write_row<NoShow, Today::Required>("crm_booking_set_no_show").handler(&crm_booking_set_no_show),
                write_row<Id>("crm_booking_set_notified").handler(&crm_booking_set_notified),
                write_row<IdMaybeToday, Today::Optional>("crm_booking_delete").handler(&crm_booking_delete),
                write_row<CopyArg, Today::Required>("crm_booking_copy").handler(&crm_booking_copy),
                read_row<BookingArg, Today::Required>("crm_booking_check")
                    .handler(&crm_booking_check)
                    .answer_in("reasons"),
                read_row<MemberToday, Today::Required>("crm_member_bookings").handler(&crm_member_bookings),
                read_row<TodayOnly, Today::Required>("crm_bookings_to_notify").handler(&crm_bookings_to_notify),

                // clashes, the impact of a series edit
                read_row<RangeArg, Today::Required>("crm_agenda_conflicts")
                    .dates({&RangeArg::from, "from"}, {&RangeArg::to, "to"})
                    .handler(&crm_agenda_conflicts),
                read_row<ImpactArg, Today::Required>("crm_series_impact").handler(&crm_series_impact),
            },
        .provide =
            [](Services& s) {
                s.cancel_member_future_bookings = &cancel_member_future_bookings;
                s.delete_member_bookings = &delete_member_bookings;
            },
    };
}

}  // namespace vt::crm

/*
 * Holds the fixed lists of sub-command names and tells whether a given name writes or reads. The
 * two arrays are the only data: the span functions expose them whole, and find_access searches
 * them in turn. Nothing here binds a name to a handler.
 */
#include "crm/dispatch/names.h"

#include <algorithm>

namespace vt::crm {

namespace {

// Names whose access is Write. Moving one to the other list changes what find_access answers for
// it, so a sub-command that modifies data belongs here.
constexpr std::string_view kWrite[] = {
    "crm_member_create",        "crm_member_update",       "crm_member_archive",
    "crm_member_checkin_codes", "crm_member_set_pin",      "crm_member_regenerate_code",
    "crm_member_restore",       "crm_member_link_athlete", "crm_certificate_add",
    "crm_plan_create",          "crm_plan_update",         "crm_settings_set",
    "crm_subscription_sell",    "crm_subscription_renew",  "crm_subscription_suspend",
    "crm_subscription_resume",  "crm_subscription_cancel", "crm_series_create",
    "crm_series_update",        "crm_series_delete",       "crm_occurrence_set_done",
    "crm_room_create",          "crm_room_update",         "crm_instructor_create",
    "crm_instructor_update",    "crm_course_create",       "crm_course_update",
    "crm_booking_create",       "crm_booking_cancel",      "crm_booking_set_no_show",
    "crm_booking_set_notified", "crm_member_delete",       "crm_certificate_delete",
    "crm_subscription_delete",  "crm_plan_delete",         "crm_room_delete",
    "crm_instructor_delete",    "crm_course_delete",       "crm_booking_delete",
    "crm_booking_copy",         "crm_import",              "crm_visit_register",
    "crm_visit_delete",         "crm_device_revoke",
};

// Names whose access is Read; none of them also appears in kWrite.
constexpr std::string_view kRead[] = {
    "crm_report_monthly",      "crm_report_at_risk",         "crm_member_get",
    "crm_member_search",       "crm_member_find_by_athlete", "crm_member_overview",
    "crm_certificates_expiring", "crm_plan_list",            "crm_settings_get",
    "crm_subscriptions_expiring", "crm_agenda_range",        "crm_member_appointments",
    "crm_series_get",          "crm_room_list",              "crm_instructor_list",
    "crm_course_list",         "crm_lesson_get",             "crm_lesson_conflicts",
    "crm_series_impact",       "crm_booking_check",          "crm_member_bookings",
    "crm_bookings_to_notify",  "crm_agenda_conflicts",       "crm_export",
    "crm_visits_day",          "crm_member_visits",          "crm_member_checkin_get",
    "crm_devices_list",
};

// The array sizes come from their initializers, so adding or dropping a name stops the build until
// the count is changed as well. A 45th write name, for example, fails here.
static_assert(std::size(kWrite) == 44);
static_assert(std::size(kRead) == 28);

}  // namespace

// The span points into a constant array that lives for the whole program, so callers may keep it.
std::span<const std::string_view> write_names() { return kWrite; }
std::span<const std::string_view> read_names() { return kRead; }

// A linear scan by exact, case-sensitive match, writes first. "crm_plan_list" misses the 44 write
// names and is found among the reads; a name in neither list gives nullopt, which callers must
// tell apart from Read.
std::optional<Access> find_access(std::string_view name) {
    if (std::find(std::begin(kWrite), std::end(kWrite), name) != std::end(kWrite)) return Access::Write;
    if (std::find(std::begin(kRead), std::end(kRead), name) != std::end(kRead)) return Access::Read;
    return std::nullopt;
}

}  // namespace vt::crm

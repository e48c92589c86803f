/*
 * Builds the AppError values that CRM commands answer with, along two paths. Errors the CRM
 * decides itself go through crm_error_new, after fill has put any values into the Italian pattern.
 * Database failures end in crm_error_from_store, where the store's conversion picks code and
 * message: the SQLite overloads first turn a result code into a StoreError, and err_corrupt makes
 * one directly.
 */
#include "crm/errors.h"

#include <sqlite3.h>

#include "common/text.h"

namespace vt::crm {

// The list is kept by hand in the header's order: a new code reaches callers of this function only
// once it is added here too.
std::span<const char* const> all_codes() {
    static constexpr const char* kAll[] = {
        code::kUnknownCommand,      code::kInvalidInput,
        code::kInvalidDate,         code::kInvalidRecurrence,
        code::kRangeTooWide,        code::kMemberNotFound,
        code::kMemberArchived,      code::kAthleteLinked,
        code::kTaxCodeTaken,        code::kCertificateNotFound,
        code::kPlanNotFound,        code::kPlanInactive,
        code::kSubscriptionNotFound, code::kSubscriptionOverlap,
        code::kSubscriptionAlreadyRenewed, code::kSubscriptionHasRenewal,
        code::kSubscriptionCancelled, code::kSubscriptionNotActive,
        code::kSuspensionOverlap,   code::kSuspensionOpen,
        code::kNoOpenSuspension,    code::kSeriesNotFound,
        code::kOccurrenceNotFound,  code::kRoomNotFound,
        code::kRoomArchived,        code::kInstructorNotFound,
        code::kInstructorArchived,  code::kCourseNotFound,
        code::kCourseArchived,      code::kBookingNotFound,
        code::kAlreadyBooked,       code::kBookingNeedsForce,
        code::kLessonPast,          code::kLessonFuture,
        code::kLessonHasHistory,    code::kVisitNotFound,
        code::kClientIdConflict,    code::kCheckinUnknown,
        code::kPinTaken,            code::kNoFreePin,
        code::kDeviceNotFound,
        code::kDeviceUnknown,       code::kCheckinServer,
        code::kCheckinServerOff,
    };
    // The span points into the static array, so it stays valid after the return.
    return kAll;
}

AppError crm_error_new(std::string_view code, std::string message) {
    return AppError{std::string(code), std::move(message)};
}

AppError err_invalid_input(std::string message) { return crm_error_new(code::kInvalidInput, std::move(message)); }

AppError err_unknown_command(std::string_view name) {
    return crm_error_new(code::kUnknownCommand, fill(msg::kUnknownCommand, {name}));
}

AppError err_invalid_date(std::string_view label, std::string_view text) {
    return crm_error_new(code::kInvalidDate, fill(msg::kInvalidDate, {label, text}));
}

AppError crm_error_from_store(const store::StoreError& e) { return store::store_error_to_command_error(e); }

AppError crm_error_from_sql(int rc, const char* message) {
    return crm_error_from_store(store::store_error_from_sqlite(rc, message));
}

// SQLite may overwrite its error text at the next call on the connection, so build the error
// before touching the connection again. A null connection passes on a null text.
AppError crm_error_from_sql(sqlite3* conn, int rc) {
    return crm_error_from_sql(rc, conn ? sqlite3_errmsg(conn) : nullptr);
}

AppError err_corrupt(std::string text) { return crm_error_from_store(store::StoreError::corrupt(std::move(text))); }

}  // namespace vt::crm

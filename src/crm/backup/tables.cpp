/*
 * Turns fixed lists of table and column names into the SQL texts that the export and import run.
 * build() walks kTables once and leaves the statements of table i at position i, and table_sql()
 * finds that position from the address of the TableDef it is given. Callers must therefore pass an
 * element reached through backup_tables() or find_backup_table(), never a copy.
 */
#include "crm/backup/tables.h"

#include <array>
#include <vector>

#include "common/text.h"

namespace vt::crm::backup {

namespace {

using Cols = std::string_view;

// A column's place in its array is also its parameter number in the insert, so reordering a list
// changes which value each placeholder takes.
constexpr Cols kPlans[] = {"id", "name", "price_cents", "duration_n", "duration_unit", "rules", "active"};
constexpr Cols kMembers[] = {"id",     "first_name",  "last_name", "birth_date", "tax_code",    "sex",
                             "email",  "phone",       "street",    "postal_code", "city",       "province",
                             "notes",  "athlete_key", "created_at", "archived_at", "checkin_code", "checkin_pin"};
constexpr Cols kCertificates[] = {"id", "member_id", "kind", "expires_on", "created_at"};
constexpr Cols kSubscriptions[] = {"id",          "member_id",     "plan_id",          "plan_name",
                                   "price_cents", "duration_n",    "duration_unit",    "start_date",
                                   "end_date",    "renewal_of",    "enrollment_fee_cents", "cancelled_on",
                                   "cancel_reason", "refund_cents", "created_at",      "entries_total"};
constexpr Cols kSuspensions[] = {"id", "subscription_id", "from_date", "to_date", "reason"};
constexpr Cols kRooms[] = {"id", "name", "capacity", "color", "archived_at", "created_at"};
constexpr Cols kInstructors[] = {"id", "name", "phone", "color", "archived_at", "created_at"};
constexpr Cols kCourses[] = {"id",         "name",        "description", "color",      "default_capacity",
                             "default_duration_min", "default_room_id", "default_instructor_id", "archived_at",
                             "created_at"};
// Names enter the statements without quotes, so each must be valid SQL as a bare identifier, as
// interval and count are here.
constexpr Cols kSeries[] = {"id",         "kind",       "category",   "title",   "notes",    "color",
                            "member_id",  "start_date", "all_day",    "start_time", "duration_min", "days",
                            "freq",       "interval",   "by_weekday", "until_date", "count",  "created_at",
                            "course_id",  "room_id",    "instructor_id", "capacity"};
constexpr Cols kExceptions[] = {"id",    "series_id", "original_date", "action",  "date",          "start_time",
                                "duration_min", "title", "notes",      "done_at", "room_id",       "instructor_id",
                                "capacity"};
constexpr Cols kBookings[] = {"id",          "series_id",  "occurrence_date", "member_id",
                              "status",      "forced",     "promoted_at",     "notified_at",
                              "created_at",  "cancelled_at", "attended_at"};
// Never the signing secret nor the sequence: a restored device pairs again.
constexpr Cols kDevices[] = {"id",           "name",        "token_hash",         "paired_at",
                             "last_seen_at", "revoked_at",  "clock_skew_seconds", "rejected_count"};
constexpr Cols kVisits[] = {"id", "member_id", "at", "direction", "source", "device_id", "warnings", "created_at",
                            "client_id", "device_at"};

// Position matters beyond this file: ImportReader ranks failures by it and marks table i as seen
// in bit i+1 of a 32-bit mask, which leaves room for 31 tables at most.
constexpr TableDef kTables[] = {
    {"plans", kPlans},
    {"members", kMembers},
    {"medical_certificates", kCertificates},
    {"subscriptions", kSubscriptions},
    {"subscription_suspensions", kSuspensions},
    {"crm_rooms", kRooms},
    {"crm_instructors", kInstructors},
    {"crm_courses", kCourses},
    {"agenda_series", kSeries},
    {"agenda_exceptions", kExceptions},
    {"crm_bookings", kBookings},
    {"crm_devices", kDevices},
    {"crm_visits", kVisits},
};

// Ordering by id requires that column in each table listed above.
constexpr const char* kSelect = "SELECT {} FROM {} ORDER BY id";
constexpr const char* kInsert = "INSERT INTO {} ({}) VALUES ({})";
constexpr const char* kDelete = "DELETE FROM {}";

std::vector<TableSql> build() {
    std::vector<TableSql> out;
    for (const auto& t : kTables) {
        std::string cols, marks;
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            if (i) {
                cols += ", ";
                marks += ", ";
            }
            cols += t.columns[i];
            // SQLite numbers parameters from 1 while i starts at 0. For subscription_suspensions,
            // five columns give "?1, ?2, ?3, ?4, ?5".
            marks += "?" + std::to_string(i + 1);
        }
        // The arguments follow the order of the braces: the select takes the columns before the
        // table name, the insert the name first.
        out.push_back(TableSql{fill(kSelect, {cols, t.name}), fill(kInsert, {t.name, cols, marks}), fill(kDelete, {t.name})});
    }
    return out;
}

}  // namespace

std::span<const TableDef> backup_tables() { return kTables; }

// The match is exact and case-sensitive. The pointer leads into kTables itself, so it stays valid
// for the whole run and suits table_sql().
const TableDef* find_backup_table(std::string_view name) {
    for (const auto& t : kTables)
        if (t.name == name) return &t;
    return nullptr;
}

const TableSql& table_sql(const TableDef& table) {
    // Built on the first call, under the language's thread-safe static initialization, and never
    // changed afterwards, so returned references stay valid.
    static const std::vector<TableSql> sql = build();
    // Pointer subtraction gives the index: crm_rooms, the sixth entry, yields 5. A TableDef
    // outside kTables would make this undefined.
    return sql[static_cast<std::size_t>(&table - kTables)];
}

}  // namespace vt::crm::backup

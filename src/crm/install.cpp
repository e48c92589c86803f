#include "crm/install.h"

#include "crm/attendance/attendance.h"
#include "crm/classes/classes.h"
#include "crm/migrations/migrations.h"
#include "crm/settings/settings.h"
#include "store/crm_hooks.h"

namespace vt::crm {

namespace {

// A lesson occurrence's start and length as the agenda reads it (a move
// applied), for the attendance window.
CmdResult<LessonTimes> lesson_times(sqlite3* conn, std::int64_t series_id, std::int64_t day, std::int64_t today) {
    LessonReader reader(conn);
    auto lesson = reader.load(series_id, day, today, WithCounts::No);
    if (!lesson) return std::unexpected(lesson.error());
    return LessonTimes{.start_time = lesson->start_time, .duration_minutes = lesson->duration_min};
}

}  // namespace

void install() {
    store::set_crm_hooks(store::CrmHooks{
        .pre_migration_copy = [](const std::filesystem::path& p) { return crm_pre_migration_copy(p); },
        .ensure_schema = [](sqlite3* conn) { return ensure_crm_schema(conn); },
        .read_version = [](sqlite3* conn) { return crm_schema_version(conn); },
        .supported_version = kCrmSchemaVersion,
    });
    // Switching attendance on marks that day's lessons at once; installed at
    // start-up, before anything can save the settings.
    set_backfill_attendance(&backfill_attendance);
    set_lesson_times_loader(&lesson_times);
}

}  // namespace vt::crm

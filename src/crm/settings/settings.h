// The CRM settings: the record and its stored text forms in crm_settings,
// single-key reads and writes, and the two sub-commands that read and
// store them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/app_error.h"
#include "crm/record_engine.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

struct CrmSettings {
    std::int64_t enrollment_fee_cents = 0;
    bool checkin_pin_enabled = true;
    bool checkin_tablet_enabled = false;
    bool checkin_attendance_enabled = false;
    std::int64_t checkin_port = 8787;

    static constexpr const char* kRecord = "CrmSettings";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("enrollmentFeeCents", &CrmSettings::enrollment_fee_cents),
                          def("checkinPinEnabled", &CrmSettings::checkin_pin_enabled),
                          def("checkinTabletEnabled", &CrmSettings::checkin_tablet_enabled),
                          def("checkinAttendanceEnabled", &CrmSettings::checkin_attendance_enabled),
                          def("checkinPort", &CrmSettings::checkin_port)};
    }
    bool operator==(const CrmSettings&) const = default;
};

// Argument of crm_settings_set.
struct SettingsArg {
    CrmSettings settings;
    std::optional<std::string> today;

    static constexpr const char* kRecord = "SettingsArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("settings", &SettingsArg::settings), opt("today", &SettingsArg::today)};
    }
};

// Keys of crm_settings.
namespace setting_key {
inline constexpr const char* kEnrollmentFeeCents = "enrollment_fee_cents";
inline constexpr const char* kCheckinPinEnabled = "checkin_pin_enabled";
inline constexpr const char* kCheckinTabletEnabled = "checkin_tablet_enabled";
inline constexpr const char* kCheckinAttendanceEnabled = "checkin_attendance_enabled";
inline constexpr const char* kCheckinAttendanceSince = "checkin_attendance_since";
inline constexpr const char* kCheckinPort = "checkin_port";
inline constexpr const char* kSchemaVersion = "schema_version";
}  // namespace setting_key

// The stored text, or none when the key is missing.
CmdResult<std::optional<std::string>> get_setting(sqlite3* conn, std::string_view key);

// Inserts the key or overwrites its value.
CmdResult<void> put_setting(sqlite3* conn, std::string_view key, std::string_view value);

// Reads the five settings one key at a time; missing or unreadable values
// take their defaults, and so does a port outside 1024..65535.
CmdResult<CrmSettings> load_crm_settings(sqlite3* conn);

// Validates (fee not negative, then port 1024..65535), records `day` as the
// attendance start date when attendance goes from off to on, stores the five
// keys, marks that day's attendance when it was just switched on, and answers
// the settings read back.
CmdResult<CrmSettings> save_crm_settings(sqlite3* conn, const CrmSettings& s, std::int64_t day);

// "1" or "0".
const char* setting_bool_text(bool on);

// The attendance marking of one day that save_crm_settings runs after
// switching attendance on. The visits area installs it; until then nothing
// is marked.
using BackfillAttendance = CmdResult<void> (*)(sqlite3* conn, std::int64_t day);
void set_backfill_attendance(BackfillAttendance fn);

// The two sub-commands.
CmdResult<CrmSettings> crm_settings_get(const Ctx& ctx);
CmdResult<CrmSettings> crm_settings_set(const Ctx& ctx, SettingsArg& arg);

}  // namespace vt::crm

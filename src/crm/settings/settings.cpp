/*
 * Keeps the CRM settings as one text per key, turning the texts into a CrmSettings record and
 * back. Both sub-commands answer through load_crm_settings, so the caller gets what the table
 * holds after parsing and defaults. A save validates the record before its first write and stops
 * at the first failure. The one piece of shared state is the installed attendance callback, which
 * a save runs when attendance goes from off to on.
 */
#include "crm/settings/settings.h"

#include <atomic>

#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/int_text.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

constexpr const char* kSelectSetting = "SELECT value FROM crm_settings WHERE key = ?1";
// ON CONFLICT(key) needs a primary key or unique index on key; without one SQLite refuses the
// statement.
constexpr const char* kPutSetting =
    "INSERT INTO crm_settings (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Shared by all connections, and atomic so that installing it cannot race with a save on another
// thread. Null means no marking.
std::atomic<BackfillAttendance> g_backfill{nullptr};

// Only the exact text "1" is true, so "true" or "" reads as false; `missing` applies only when
// there is no value.
bool read_bool(const std::optional<std::string>& v, bool missing) { return v ? *v == "1" : missing; }

std::int64_t read_int(const std::optional<std::string>& v, std::int64_t fallback) {
    if (!v) return fallback;
    return parse_setting_int(*v).value_or(fallback);
}

// The check-in port, read and saved only inside its range.
constexpr std::int64_t kDefaultPort = 8787;
bool port_in_range(std::int64_t port) { return port >= 1024 && port <= 65535; }

}  // namespace

// An error means the query failed; a missing key is a success holding none.
CmdResult<std::optional<std::string>> get_setting(sqlite3* conn, std::string_view key) {
    return Stmt(conn, kSelectSetting, key).one([](const SqlRow& row) { return row.column_text(0); });
}

CmdResult<void> put_setting(sqlite3* conn, std::string_view key, std::string_view value) {
    return Stmt(conn, kPutSetting, key, value).run();
}

CmdResult<CrmSettings> load_crm_settings(sqlite3* conn) {
    CrmSettings s;
    auto fee = get_setting(conn, setting_key::kEnrollmentFeeCents);
    if (!fee) return std::unexpected(std::move(fee.error()));
    s.enrollment_fee_cents = read_int(*fee, 0);
    auto pin = get_setting(conn, setting_key::kCheckinPinEnabled);
    if (!pin) return std::unexpected(std::move(pin.error()));
    s.checkin_pin_enabled = read_bool(*pin, true);
    auto tablet = get_setting(conn, setting_key::kCheckinTabletEnabled);
    if (!tablet) return std::unexpected(std::move(tablet.error()));
    s.checkin_tablet_enabled = read_bool(*tablet, false);
    auto attendance = get_setting(conn, setting_key::kCheckinAttendanceEnabled);
    if (!attendance) return std::unexpected(std::move(attendance.error()));
    s.checkin_attendance_enabled = read_bool(*attendance, false);
    auto port = get_setting(conn, setting_key::kCheckinPort);
    if (!port) return std::unexpected(std::move(port.error()));
    s.checkin_port = read_int(*port, kDefaultPort);
    // This also catches a number that parses but lies outside the range: a stored "80" loads as
    // 8787.
    if (!port_in_range(s.checkin_port)) s.checkin_port = kDefaultPort;
    return s;
}

const char* setting_bool_text(bool on) { return on ? "1" : "0"; }

void set_backfill_attendance(BackfillAttendance fn) { g_backfill.store(fn); }

CmdResult<CrmSettings> save_crm_settings(sqlite3* conn, const CrmSettings& s, std::int64_t day) {
    if (s.enrollment_fee_cents < 0) return std::unexpected(err_invalid_input(msg::kNegativeFee));
    if (!port_in_range(s.checkin_port)) return std::unexpected(err_invalid_input(msg::kPortRange));

    bool switched_on = false;
    // The stored state must be read before the writes below, which would hide the change from off
    // to on. Saving again with attendance already on keeps the first start date.
    if (s.checkin_attendance_enabled) {
        auto current = load_crm_settings(conn);
        if (!current) return std::unexpected(std::move(current.error()));
        if (!current->checkin_attendance_enabled) {
            if (auto r = put_setting(conn, setting_key::kCheckinAttendanceSince, format_day(day)); !r)
                return std::unexpected(std::move(r.error()));
            switched_on = true;
        }
    }

    // The array below holds only views, so these two strings need names to outlive the loop.
    const std::string fee = int_text(s.enrollment_fee_cents);
    const std::string port = int_text(s.checkin_port);
    const std::pair<const char*, std::string_view> writes[] = {
        {setting_key::kEnrollmentFeeCents, fee},
        {setting_key::kCheckinPinEnabled, setting_bool_text(s.checkin_pin_enabled)},
        {setting_key::kCheckinTabletEnabled, setting_bool_text(s.checkin_tablet_enabled)},
        {setting_key::kCheckinAttendanceEnabled, setting_bool_text(s.checkin_attendance_enabled)},
        {setting_key::kCheckinPort, port},
    };
    for (const auto& [key, value] : writes)
        if (auto r = put_setting(conn, key, value); !r) return std::unexpected(std::move(r.error()));

    // Runs after the writes, so that a callback reading the settings on this connection finds
    // attendance on.
    if (switched_on) {
        if (BackfillAttendance fn = g_backfill.load())
            if (auto r = fn(conn, day); !r) return std::unexpected(std::move(r.error()));
    }
    return load_crm_settings(conn);
}

CmdResult<CrmSettings> crm_settings_get(const Ctx& ctx) { return load_crm_settings(ctx.conn); }

// The day comes from ctx.today; arg.today is not read here.
CmdResult<CrmSettings> crm_settings_set(const Ctx& ctx, SettingsArg& arg) {
    return save_crm_settings(ctx.conn, arg.settings, ctx.today);
}

}  // namespace vt::crm

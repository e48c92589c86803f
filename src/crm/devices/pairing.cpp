// Paired devices (devices.h).
#include "crm/devices/pairing.h"

#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"
#include "wire/digest.h"

namespace vt::crm {

namespace {

// The order is tied to device_row_mapper, which reads these columns by position. needs_pairing is
// computed, not stored: it is 1 for a row with neither a revocation nor a secret, and 0 for a
// revoked one, although revoking clears the secret too.
constexpr char kDeviceColumns[] =
    "id, name, paired_at, last_seen_at, revoked_at, clock_skew_seconds, rejected_count, "
    "(revoked_at IS NULL AND sign_secret IS NULL) AS needs_pairing";
constexpr const char* kInsertDevice =
    "INSERT INTO crm_devices (name, token_hash, paired_at, sign_secret) VALUES (?1, ?2, ?3, ?4)";
constexpr auto kSelectDevice = sql::text("SELECT ", kDeviceColumns, " FROM crm_devices WHERE id = ?1");
// The NOT NULL test on sign_secret lets authenticate_device read that column as plain text, while
// the skew may still be null.
constexpr const char* kAuthenticate =
    "SELECT id, sign_secret, clock_skew_seconds FROM crm_devices "
    "WHERE token_hash = ?1 AND revoked_at IS NULL AND sign_secret IS NOT NULL";
// Check and update are one statement, so no other write can slip between them. With 7 stored, a
// seq of 8 changes the row, while 7 or 6 match nothing and leave last_seen_at and the skew
// untouched.
constexpr const char* kAdvanceSequence =
    "UPDATE crm_devices SET seq = ?2, last_seen_at = ?3, clock_skew_seconds = ?4 "
    "WHERE id = ?1 AND seq < ?2 AND revoked_at IS NULL";
constexpr const char* kAddRejected = "UPDATE crm_devices SET rejected_count = rejected_count + ?2 WHERE id = ?1";
// The first sort term is 0 for a linked device and 1 for a revoked one, so ascending order puts
// the linked ones on top. The id settles equal paired_at stamps.
constexpr auto kListDevices = sql::text("SELECT ", kDeviceColumns,
                                         " FROM crm_devices ORDER BY revoked_at IS NOT NULL, paired_at DESC, id DESC");
// COALESCE keeps an earlier stamp, so revoking twice does not move the date. The row still matches
// the second time, which device_revoke relies on.
constexpr const char* kRevokeDevice =
    "UPDATE crm_devices SET revoked_at = COALESCE(revoked_at, ?2), sign_secret = NULL WHERE id = ?1";

constexpr const char* kBadName = "nome del dispositivo non valido";
constexpr const char* kShortToken = "token o segreto troppo corti";
constexpr std::size_t kMinTokenBytes = 32;
constexpr std::size_t kMaxNameChars = 60;

AppError device_not_found() { return crm_error_new(code::kDeviceNotFound, msg::kDeviceNotFound); }
AppError device_unknown() { return crm_error_new(code::kDeviceUnknown, msg::kDeviceUnknown); }

// The eight columns of kDeviceColumns by position; another type than the
// column's fails the statement as the store reports a value it cannot read.
CmdResult<Device> device_row_mapper(const SqlRow& row) {
    static constexpr int kTypes[] = {SQLITE_INTEGER, SQLITE_TEXT, SQLITE_TEXT, SQLITE_TEXT,
                                     SQLITE_TEXT,    SQLITE_INTEGER, SQLITE_INTEGER, SQLITE_INTEGER};
    static constexpr bool kOptional[] = {false, false, false, true, true, true, false, false};
    // Indexed by SQLite's type codes, which run from 1 (INTEGER) to 5 (NULL); entry 0 is only a
    // filler.
    static constexpr const char* kTypeNames[] = {"", "INTEGER", "REAL", "TEXT", "BLOB", "NULL"};
    // Types are checked before any value is read because SQLite's column getters convert silently:
    // a text such as "abc" in an integer column would read as 0.
    for (int col = 0; col < 8; ++col) {
        const int type = sqlite3_column_type(row.raw(), col);
        if (type == SQLITE_NULL && kOptional[col]) continue;
        if (type != kTypes[col])
            return std::unexpected(crm_error_from_store(store::StoreError::io(
                "tipo di colonna inatteso: " + std::string(kTypeNames[type]) + " alla colonna " + std::to_string(col))));
    }
    Device d;
    d.id = row.column_int(0);
    d.name = row.column_text(1);
    d.paired_at = row.column_text(2);
    d.last_seen_at = row.column_opt_text(3);
    d.revoked_at = row.column_opt_text(4);
    d.clock_skew_seconds = row.column_opt_int(5);
    d.rejected_count = row.column_int(6);
    d.needs_pairing = row.column_int(7) != 0;
    return d;
}

}  // namespace

std::optional<std::string> clean_device_name(std::string_view name) {
    std::string_view t = trim_white_space(name);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        // Continuation bytes have the form 10xxxxxx and are skipped, so "è" (C3 A8) counts once.
        // The limit is thus on code points, and a name of 60 can take up to 240 bytes.
        if ((b & 0xC0) != 0x80) ++chars;  // a byte that starts a character
        if (b < 0x20 || b == 0x7F) return std::nullopt;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (b == 0xC2 && i + 1 < t.size()) {
            const auto next = static_cast<unsigned char>(t[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return std::nullopt;
        }
    }
    // A name made only of white space is trimmed to nothing and refused here with zero characters.
    if (chars < 1 || chars > kMaxNameChars) return std::nullopt;
    return std::string(t);
}

std::string device_token_hash(std::string_view token) { return wire::lower_hex(wire::sha256(token)); }

CmdResult<Device> create_device(sqlite3* conn, std::string_view name, std::string_view token, std::string_view secret,
                                std::string_view now) {
    auto clean = clean_device_name(name);
    if (!clean) return std::unexpected(err_invalid_input(kBadName));
    if (token.size() < kMinTokenBytes || secret.size() < kMinTokenBytes)
        return std::unexpected(err_invalid_input(kShortToken));
    if (auto r = Stmt(conn, kInsertDevice, *clean, device_token_hash(token), now, secret).run(); !r)
        return std::unexpected(std::move(r.error()));
    // The rowid is the connection's latest insert, so no other insert may come before this call.
    // Reading the row back also fills needs_pairing and the columns the insert did not name.
    return load_device(conn, last_insert_rowid(conn));
}

CmdResult<Device> load_device(sqlite3* conn, std::int64_t id) {
    return Stmt(conn, kSelectDevice, id).one(device_row_mapper, device_not_found);
}

CmdResult<DeviceAuth> authenticate_device(sqlite3* conn, std::string_view token) {
    // The lookup compares hashes, so the token must be hashed exactly as create_device did when
    // storing it.
    return Stmt(conn, kAuthenticate, device_token_hash(token))
        .one([](const SqlRow& r) { return DeviceAuth{r.column_int(0), r.column_text(1), r.column_opt_int(2)}; },
             device_unknown);
}

CmdResult<bool> advance_sequence(sqlite3* conn, std::int64_t id, std::int64_t seq, std::string_view now,
                                 std::int64_t clock_skew_seconds) {
    if (auto r = Stmt(conn, kAdvanceSequence, id, seq, now, clock_skew_seconds).run(); !r)
        return std::unexpected(std::move(r.error()));
    // changes() reports on the connection's latest write, so it must directly follow the update.
    // False covers an old or repeated seq, a revoked device and an unknown id alike.
    return changes(conn) == 1;
}

CmdResult<void> add_rejected(sqlite3* conn, std::int64_t id, std::int64_t n) {
    return Stmt(conn, kAddRejected, id, n).run();
}

CmdResult<std::vector<Device>> devices_list(sqlite3* conn) { return Stmt(conn, kListDevices).all(device_row_mapper); }

CmdResult<void> device_revoke(sqlite3* conn, std::int64_t id, std::string_view now) {
    if (auto r = Stmt(conn, kRevokeDevice, id, now).run(); !r) return r;
    // The update filters on id alone, and SQLite counts matched rows even when their values stay
    // the same. Zero therefore means that the id does not exist, not that the device was already
    // revoked.
    if (changes(conn) == 0) return std::unexpected(device_not_found());
    return {};
}

CmdResult<std::vector<Device>> crm_devices_list(const Ctx& ctx) { return devices_list(ctx.conn); }

CmdResult<void> crm_device_revoke(const Ctx& ctx, Id& arg) { return device_revoke(ctx.conn, arg.id, ctx.now); }

}  // namespace vt::crm

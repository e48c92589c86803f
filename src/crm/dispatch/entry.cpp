#include "crm/dispatch/entry.h"

#include <sqlite3.h>

#include "commands/json_text.h"
#include "crm/dispatch/names.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/time.h"
#include "store/runner.h"

namespace vt::crm {

namespace {

constexpr const char* kBegin = "BEGIN DEFERRED";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";

int exec_plain(sqlite3* conn, const char* sql, std::string* message) {
    char* err = nullptr;
    int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK && message) *message = err ? err : sqlite3_errmsg(conn);
    sqlite3_free(err);
    return rc;
}


// Rolls back only while a transaction is still open; its own failure is ignored.
void rollback_if_open(sqlite3* conn) {
    if (!sqlite3_get_autocommit(conn)) exec_plain(conn, kRollback, nullptr);
}

}  // namespace

std::chrono::system_clock::time_point system_clock_now() { return std::chrono::system_clock::now(); }

std::string now_text(std::chrono::system_clock::time_point t) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    if (secs < 0) secs = 0;
    return format_epoch_seconds(static_cast<std::int64_t>(secs));
}

CmdResult<json> crm(store::Db& db, std::string_view cmd, const json& args, const Clock& clock, AnswerForm form) {
    if (!find_access(cmd)) return std::unexpected(err_unknown_command(cmd));
    std::string now = now_text(clock ? clock() : system_clock_now());
    CmdResult<json> out = run_crm_command(db, cmd, args, now);
    if (out && form == AnswerForm::Value)
        if (std::string* text = commands::json_text_of(*out)) *out = json::parse(*text);
    return out;
}

CmdResult<json> run_crm_command(store::Db& db, std::string_view cmd, const json& args, std::string_view now) {
    return store::with_db_locked(db, store::Tx::None,
                                 [&](sqlite3* conn) { return crm_dispatch(conn, cmd, args, now); });
}

CmdResult<json> crm_dispatch(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now) {
    auto access = find_access(cmd);
    if (!access) return std::unexpected(err_unknown_command(cmd));
    if (*access == Access::Read) return run_command(conn, cmd, args, now);

    std::string message;
    if (int rc = exec_plain(conn, kBegin, &message); rc != SQLITE_OK)
        return std::unexpected(crm_error_from_sql(rc, message.c_str()));
    CmdResult<json> out = run_command(conn, cmd, args, now);
    if (!out) {
        rollback_if_open(conn);
        return out;
    }
    if (int rc = exec_plain(conn, kCommit, &message); rc != SQLITE_OK) {
        AppError err = crm_error_from_sql(rc, message.c_str());
        rollback_if_open(conn);
        return std::unexpected(std::move(err));
    }
    return out;
}

CmdResult<void> with_db_locked(store::Db& db, const ConnJob& job) {
    auto r = store::with_db_locked(db, store::Tx::None, [&](sqlite3* conn) -> CmdResult<json> {
        job(conn);
        return nullptr;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

Result<void, std::string> run_with_app_db(const AppHandle& app, const ConnJob& job) {
    store::Db* db = app.states ? app.states->try_get<store::Db>() : nullptr;
    if (!db) return std::unexpected(std::string("database non registrato"));
    auto r = with_db_locked(*db, job);
    if (!r) return std::unexpected(r.error().code);
    return {};
}

CmdResult<CrmSettings> load_crm_settings_locked(store::Db& db) {
    CmdResult<CrmSettings> out = std::unexpected(AppError{});
    auto r = store::with_db_locked(db, store::Tx::None, [&](sqlite3* conn) -> CmdResult<json> {
        out = load_crm_settings(conn);
        return nullptr;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace vt::crm

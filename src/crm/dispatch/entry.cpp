/*
 * Runs a CRM command from its name to its answer. The row is found first, then the time is fixed
 * once as text, and the table runs the row under the database lock, with a transaction only for
 * writes. The import and settings reads take the same lock but bypass the table.
 */
#include "crm/dispatch/entry.h"

#include "crm/areas.h"
#include "crm/backup/backup.h"
#include "crm/errors.h"
#include "crm/time.h"
#include "store/runner.h"
#include "wire/json_text.h"

namespace vt::crm {

std::chrono::system_clock::time_point system_clock_now() { return std::chrono::system_clock::now(); }

std::string now_text(std::chrono::system_clock::time_point t) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    // Keeps a clock set before 1970 from giving a negative count: -5 becomes 0.
    if (secs < 0) secs = 0;
    return format_epoch_seconds(static_cast<std::int64_t>(secs));
}

CmdResult<json> crm(store::Db& db, std::string_view cmd, const json& args, const Clock& clock, AnswerForm form) {
    const Row* row = program_table().find(cmd);
    if (!row) return std::unexpected(err_unknown_command(cmd));
    std::string now = now_text(clock ? clock() : system_clock_now());
    CmdResult<json> out = run_crm_command(db, *row, args, now);
    // An error passes through unchanged, and an answer that carries no text is already a plain
    // value, so only carried text is parsed.
    if (out && form == AnswerForm::Value)
        if (std::string* text = wire::json_text_of(*out)) *out = json::parse(*text);
    return out;
}

CmdResult<json> crm_import_text(store::Db& db, std::string_view document) {
    return store::with_db_locked(db, store::Tx::Deferred, [&](sqlite3* conn) -> CmdResult<json> {
        if (auto ok = import_crm_text(conn, document); !ok) return std::unexpected(std::move(ok.error()));
        return nullptr;
    });
}

CmdResult<json> run_crm_command(store::Db& db, const Row& row, const json& args, std::string_view now) {
    // A write sub-command runs in the runner's transaction.
    const store::Tx tx = row.access == Access::Write ? store::Tx::Deferred : store::Tx::None;
    const Table& table = program_table();
    return store::with_db_locked(db, tx, [&](sqlite3* conn) { return table.run(conn, row, args, now); });
}

CmdResult<CrmSettings> load_crm_settings_locked(store::Db& db) {
    // Placeholder that the callback overwrites once the lock is held. The typed settings leave
    // through this variable because the callback itself returns json.
    CmdResult<CrmSettings> out = std::unexpected(AppError{});
    auto r = store::with_db_locked(db, store::Tx::None, [&](sqlite3* conn) -> CmdResult<json> {
        out = load_crm_settings(conn);
        // Null is returned even when loading failed, since `out` already holds that error; `r`
        // reports only failures around the callback.
        return nullptr;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace vt::crm

// crm_import: judge the whole document first, then empty the CRM tables and
// write the document's rows with their ids, in the order of the list, under
// deferred foreign keys, and count the references left pointing nowhere.
#include <sqlite3.h>

#include <vector>

#include "common/text.h"
#include "crm/backup/backup.h"
#include "crm/backup/checks.h"
#include "crm/backup/tables.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/settings/settings.h"
#include "crm/sql.h"

namespace vt::crm {

namespace {

using backup::Cell;

constexpr const char* kDeferForeignKeys = "PRAGMA defer_foreign_keys = ON";
constexpr const char* kClearSettings = "DELETE FROM crm_settings WHERE key <> 'schema_version'";
constexpr const char* kInsertSetting = "INSERT INTO crm_settings (key, value) VALUES (?1, ?2)";
constexpr const char* kSettingDefaults =
    "INSERT OR IGNORE INTO crm_settings (key, value) VALUES ('checkin_pin_enabled', '1'), "
    "('checkin_tablet_enabled', '0'), ('checkin_attendance_enabled', '0'), ('checkin_attendance_since', ''), "
    "('checkin_port', '8787')";
constexpr const char* kForeignKeyCheck = "SELECT count(*) FROM pragma_foreign_key_check";
constexpr const char* kBrokenReferences = "backup CRM incoerente: {} riferimenti senza destinazione";

// Converts the members of one row into cells, in column order.
CmdResult<void> convert_row(const backup::TableDef& table, const json& row, std::vector<Cell>& cells) {
    cells.clear();
    for (auto column : table.columns) {
        auto cell = backup::backup_value(table.name, column, backup::row_member(row, column));
        if (!cell) return std::unexpected(std::move(cell.error()));
        cells.push_back(*cell);
    }
    return {};
}

// The rows of every listed table, checked; null for a table the document
// does not name.
CmdResult<std::vector<const json*>> check_tables(const json& tables) {
    std::vector<const json*> out;
    std::vector<Cell> cells;
    for (const auto& table : backup::backup_tables()) {
        auto rows = backup::backup_table_rows(tables, table.name);
        if (!rows) return std::unexpected(std::move(rows.error()));
        if (*rows)
            for (const json& row : **rows) {
                if (auto ok = convert_row(table, row, cells); !ok) return std::unexpected(std::move(ok.error()));
                if (auto ok = backup::check_row(table, row, cells); !ok) return std::unexpected(std::move(ok.error()));
            }
        out.push_back(*rows);
    }
    return out;
}

CmdResult<void> bind_cells(sqlite3* conn, sqlite3_stmt* st, const std::vector<Cell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int pos = static_cast<int>(i + 1);
        const Cell& c = cells[i];
        int rc = SQLITE_OK;
        switch (c.kind) {
            case Cell::Kind::Null: rc = sqlite3_bind_null(st, pos); break;
            case Cell::Kind::Int: rc = sqlite3_bind_int64(st, pos, c.i); break;
            case Cell::Kind::Text:
                // The document outlives the statement's step.
                rc = sqlite3_bind_text64(st, pos, c.text.data(), c.text.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
        }
        if (rc != SQLITE_OK) return std::unexpected(crm_error_from_sql(conn, rc));
    }
    return {};
}

CmdResult<void> insert_rows(sqlite3* conn, const backup::TableDef& table, const json& rows) {
    auto st = Stmt::prepare(conn, backup::table_sql(table).insert);
    if (!st) return std::unexpected(std::move(st.error()));
    std::vector<Cell> cells;
    for (const json& row : rows) {
        if (auto ok = convert_row(table, row, cells); !ok) return std::unexpected(std::move(ok.error()));
        sqlite3_reset(st->raw());
        if (auto ok = bind_cells(conn, st->raw(), cells); !ok) return ok;
        if (auto ok = st->run(); !ok) return ok;
    }
    return {};
}

}  // namespace

CmdResult<void> check_crm_backup(const json& data) {
    auto tables = backup::backup_tables_of(data);
    if (!tables) return std::unexpected(std::move(tables.error()));
    if (auto s = backup::backup_settings(**tables); !s) return std::unexpected(std::move(s.error()));
    if (auto t = check_tables(**tables); !t) return std::unexpected(std::move(t.error()));
    return {};
}

CmdResult<void> import_crm(sqlite3* conn, const json& data) {
    try {
        // 1. Everything is judged before the first write.
        auto tables = backup::backup_tables_of(data);
        if (!tables) return std::unexpected(std::move(tables.error()));
        auto settings = backup::backup_settings(**tables);
        if (!settings) return std::unexpected(std::move(settings.error()));
        auto rows = check_tables(**tables);
        if (!rows) return std::unexpected(std::move(rows.error()));
        auto tablet = get_setting(conn, setting_key::kCheckinTabletEnabled);
        if (!tablet) return std::unexpected(std::move(tablet.error()));

        // 2. Out with the old data, parents before children.
        if (auto ok = exec_sql(conn, kDeferForeignKeys); !ok) return ok;
        const auto list = backup::backup_tables();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (auto ok = exec_sql(conn, backup::table_sql(*it).remove.c_str()); !ok) return ok;
        if (auto ok = exec_sql(conn, kClearSettings); !ok) return ok;

        // 3. Settings, the check-in defaults, and this computer's tablet switch.
        {
            auto st = Stmt::prepare(conn, kInsertSetting);
            if (!st) return std::unexpected(std::move(st.error()));
            for (const auto& [key, value] : *settings) {
                st->reset();
                st->bind_all(key, value);
                if (auto ok = st->run(); !ok) return ok;
            }
        }
        if (auto ok = exec_sql(conn, kSettingDefaults); !ok) return ok;
        if (auto ok = put_setting(conn, setting_key::kCheckinTabletEnabled, tablet->value_or("0")); !ok) return ok;

        // 4. The rows, with their ids.
        for (std::size_t i = 0; i < list.size(); ++i)
            if ((*rows)[i])
                if (auto ok = insert_rows(conn, list[i], *(*rows)[i]); !ok) return ok;

        // 5. Every reference must land.
        auto st = Stmt::prepare(conn, kForeignKeyCheck);
        if (!st) return std::unexpected(std::move(st.error()));
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        const std::int64_t broken = *row ? st->column_int(0) : 0;
        if (broken > 0) return std::unexpected(err_invalid_input(fill(kBrokenReferences, {std::to_string(broken)})));
        return {};
    } catch (const std::bad_alloc&) {
        return std::unexpected(crm_error_from_sql(SQLITE_NOMEM, nullptr));
    }
}

CmdResult<void> crm_import(const Ctx& ctx, Import& arg) { return import_crm(ctx.conn, arg.data); }

}  // namespace vt::crm

// crm_export: the settings (never the schema version) and every row of the
// thirteen tables, each value by its stored type.
#include <sqlite3.h>

#include <cmath>

#include "crm/backup/backup.h"
#include "crm/backup/tables.h"
#include "crm/dispatch/table.h"
#include "crm/sql.h"
#include "store/sql.h"

namespace vt::crm {

namespace {

constexpr const char* kSettings = "SELECT key, value FROM crm_settings WHERE key <> 'schema_version' ORDER BY key";

// Texts that are not valid UTF-8 become U+FFFD where they break.
json text_value(sqlite3_stmt* st, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    const std::string_view s(p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(st, col)) : 0);
    return json(store::lossy_utf8(s));
}

json column_value(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
        case SQLITE_INTEGER: return json(static_cast<std::int64_t>(sqlite3_column_int64(st, col)));
        case SQLITE_FLOAT: {
            // The program never stores floating values; one that is not
            // finite has no JSON number and travels as null.
            const double v = sqlite3_column_double(st, col);
            return std::isfinite(v) ? json(v) : json(nullptr);
        }
        case SQLITE_TEXT: return text_value(st, col);
        default: return json(nullptr);  // NULL and blobs
    }
}

}  // namespace

CmdResult<json> export_crm(sqlite3* conn) {
    try {
        json tables = json::object();
        {
            auto st = Stmt::prepare(conn, kSettings);
            if (!st) return std::unexpected(std::move(st.error()));
            json rows = json::array();
            for (;;) {
                auto row = st->step();
                if (!row) return std::unexpected(std::move(row.error()));
                if (!*row) break;
                rows.push_back(json{{"key", text_value(st->raw(), 0)}, {"value", text_value(st->raw(), 1)}});
            }
            tables["crm_settings"] = std::move(rows);
        }
        for (const auto& table : backup::backup_tables()) {
            auto st = Stmt::prepare(conn, backup::table_sql(table).select);
            if (!st) return std::unexpected(std::move(st.error()));
            json rows = json::array();
            for (;;) {
                auto row = st->step();
                if (!row) return std::unexpected(std::move(row.error()));
                if (!*row) break;
                json obj = json::object();
                for (std::size_t i = 0; i < table.columns.size(); ++i)
                    obj.emplace(std::string(table.columns[i]), column_value(st->raw(), static_cast<int>(i)));
                rows.push_back(std::move(obj));
            }
            tables[std::string(table.name)] = std::move(rows);
        }
        return json{{"tables", std::move(tables)}, {"version", kBackupVersion}};
    } catch (const std::bad_alloc&) {
        return std::unexpected(crm_error_from_sql(SQLITE_NOMEM, nullptr));
    }
}

CmdResult<json> crm_export(const Ctx& ctx) { return export_crm(ctx.conn); }

}  // namespace vt::crm

// crm_export: the settings (never the schema version) and every row of the
// thirteen tables, each value by its stored type, written as JSON text row
// after row while the rows are read. The text is the one a json value of the
// document would dump to: the document's, the tables' and every row's
// members in byte order of their names, numbers and texts written alike.
#include <sqlite3.h>

#include <algorithm>
#include <new>

#include "crm/backup/backup.h"
#include "crm/backup/tables.h"
#include "crm/backup/text_out.h"
#include "crm/dispatch/table.h"
#include "crm/sql.h"
#include "wire/json_text.h"

namespace vt::crm {

namespace {

using backup::TextOut;

constexpr const char* kSettings = "SELECT key, value FROM crm_settings WHERE key <> 'schema_version' ORDER BY key";
constexpr const char* kSettingsTable = "crm_settings";
constexpr std::string_view kSettingsColumns[] = {"key", "value"};

// How one array of the document is read and written.
struct Layout {
    std::string_view name;
    std::string_view select;
    bool all_text = false;          // the settings: both columns read as text
    std::vector<int> order;         // the columns in byte order of their names
    std::vector<std::string> keys;  // before each value: {"name": or ,"name":
};

Layout layout_of(std::string_view name, std::string_view select, std::span<const std::string_view> columns) {
    Layout l{name, select, false, {}, {}};
    for (std::size_t i = 0; i < columns.size(); ++i) l.order.push_back(static_cast<int>(i));
    std::sort(l.order.begin(), l.order.end(),
              [&](int a, int b) { return columns[static_cast<std::size_t>(a)] < columns[static_cast<std::size_t>(b)]; });
    for (std::size_t k = 0; k < l.order.size(); ++k)
        l.keys.push_back((k ? ",\"" : "{\"") + std::string(columns[static_cast<std::size_t>(l.order[k])]) + "\":");
    return l;
}

// The settings and the thirteen tables, in byte order of their names.
const std::vector<Layout>& layouts() {
    static const std::vector<Layout> all = [] {
        std::vector<Layout> out;
        out.push_back(layout_of(kSettingsTable, kSettings, kSettingsColumns));
        out.back().all_text = true;
        for (const auto& t : backup::backup_tables()) out.push_back(layout_of(t.name, backup::table_sql(t).select, t.columns));
        std::sort(out.begin(), out.end(), [](const Layout& a, const Layout& b) { return a.name < b.name; });
        return out;
    }();
    return all;
}

void write_value(const SqlRow& row, int col, TextOut& out) {
    switch (row.column_type(col)) {
        case SQLITE_INTEGER: out.integer(row.column_int(col)); break;
        // The program never stores floating values; one that is not finite
        // has no JSON number and travels as null.
        case SQLITE_FLOAT: out.floating(row.column_double(col)); break;
        case SQLITE_TEXT: out.text(row.column_view(col)); break;
        default: out.append("null");  // NULL and blobs
    }
}

// One array: [ then each row as an object, then ].
CmdResult<void> write_rows(sqlite3* conn, const Layout& l, TextOut& out) {
    out.push('[');
    bool first = true;
    auto done = Stmt(conn, l.select).each([&](const SqlRow& row) {
        if (!first) out.push(',');
        first = false;
        for (std::size_t k = 0; k < l.order.size(); ++k) {
            out.append(l.keys[k]);
            if (l.all_text) out.text(row.column_view(l.order[k]));
            else write_value(row, l.order[k], out);
        }
        out.push('}');
    });
    if (!done) return done;
    out.push(']');
    return {};
}

}  // namespace

CmdResult<std::string> export_crm_text(sqlite3* conn) {
    try {
        TextOut out;
        out.append("{\"tables\":{");
        bool first = true;
        for (const Layout& l : layouts()) {
            if (!first) out.push(',');
            first = false;
            out.push('"');
            out.append(l.name);
            out.append("\":");
            if (auto ok = write_rows(conn, l, out); !ok) return std::unexpected(std::move(ok.error()));
        }
        out.append("},\"version\":");
        out.integer(kBackupVersion);
        out.push('}');
        return out.take();
    } catch (const std::bad_alloc&) {
        return std::unexpected(crm_error_from_sql(SQLITE_NOMEM, nullptr));
    }
}

CmdResult<json> export_crm(sqlite3* conn) {
    auto text = export_crm_text(conn);
    if (!text) return std::unexpected(std::move(text.error()));
    try {
        return json::parse(*text);
    } catch (const std::bad_alloc&) {
        return std::unexpected(crm_error_from_sql(SQLITE_NOMEM, nullptr));
    }
}

CmdResult<json> crm_export(const Ctx& ctx) {
    auto text = export_crm_text(ctx.conn);
    if (!text) return std::unexpected(std::move(text.error()));
    return wire::json_text(std::move(*text));
}

}  // namespace vt::crm

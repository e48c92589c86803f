// crm_import: the document goes through the import's reader (reader.h),
// which judges it and replaces the CRM data table by table. A document that
// arrives as text is read by the SAX parser straight into the reader; one
// that arrives parsed is walked in the same events.
#include <sqlite3.h>

#include <new>
#include <vector>

#include "common/text.h"
#include "crm/backup/backup.h"
#include "crm/backup/reader.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/sql.h"
#include "store/savepoint.h"
#include "wire/json_depth.h"

namespace vt::crm {

namespace {

using backup::ImportReader;

constexpr SavepointSql kImportText{"SAVEPOINT crm_import_text", "RELEASE crm_import_text",
                                   "ROLLBACK TO crm_import_text; RELEASE crm_import_text",
                                   "ROLLBACK TO crm_import_text"};
constexpr const char* kUnreadableText = "backup CRM non leggibile: {}";

AppError too_deep() {
    return err_invalid_input(
        fill(kUnreadableText, {fill("annidamento oltre {} livelli", {std::to_string(kJsonNestingLimit)})}));
}

// A walk that went deeper than the nesting limit.
struct TooDeep {};

// The events of a parsed value, depth first, without recursion; false when
// the reader stopped them.
bool walk(const json& doc, ImportReader& r) {
    struct Level {
        const json* v;
        json::const_iterator it;
    };
    std::vector<Level> open;
    auto value = [&](const json& v) {
        switch (v.type()) {
            case json::value_t::object:
                if (open.size() >= kJsonNestingLimit) throw TooDeep{};
                open.push_back({&v, v.begin()});
                return r.start_object();
            case json::value_t::array:
                if (open.size() >= kJsonNestingLimit) throw TooDeep{};
                open.push_back({&v, v.begin()});
                return r.start_array();
            case json::value_t::null: return r.null_value();
            case json::value_t::string: return r.text(v.get_ref<const std::string&>());
            case json::value_t::boolean: return r.boolean(v.get<bool>());
            case json::value_t::number_integer: return r.integer(v.get<std::int64_t>());
            case json::value_t::number_unsigned: return r.unsigned_integer(v.get<std::uint64_t>());
            case json::value_t::number_float: return r.floating(v.get<double>());
            default: return r.other(v);
        }
    };
    if (!value(doc)) return false;
    while (!open.empty()) {
        Level& top = open.back();
        if (top.it == top.v->end()) {
            const bool object = top.v->is_object();
            open.pop_back();
            if (!(object ? r.end_object() : r.end_array())) return false;
            continue;
        }
        const json& child = *top.it;
        if (top.v->is_object() && !r.key(top.it.key())) return false;
        ++top.it;  // before `value` may grow the stack under `top`
        if (!value(child)) return false;
    }
    return true;
}

// nlohmann's SAX interface onto the reader.
struct Sax {
    ImportReader& r;
    std::string error;

    bool null() { return r.null_value(); }
    bool boolean(bool v) { return r.boolean(v); }
    bool number_integer(json::number_integer_t v) { return r.integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return r.unsigned_integer(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return r.floating(v); }
    bool string(json::string_t& v) { return r.text(v); }
    bool binary(json::binary_t& v) { return r.other(json::binary(v)); }
    bool start_object(std::size_t) { return r.start_object(); }
    bool key(json::string_t& k) { return r.key(k); }
    bool end_object() { return r.end_object(); }
    bool start_array(std::size_t) { return r.start_array(); }
    bool end_array() { return r.end_array(); }
    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        error = e.what();
        return false;
    }
};

CmdResult<void> read_parsed(sqlite3* conn, const json& data) {
    ImportReader reader(conn);
    try {
        walk(data, reader);  // a parsed value never names a key twice
    } catch (const TooDeep&) {
        return std::unexpected(too_deep());
    }
    return reader.finish();
}

CmdResult<void> read_text(sqlite3* conn, Savepoint& sp, std::string_view text) {
    if (json_too_deep(text)) return std::unexpected(too_deep());
    ImportReader reader(conn);
    Sax sax{reader, {}};
    if (json::sax_parse(text.data(), text.data() + text.size(), &sax)) return reader.finish();
    if (!reader.repeated()) return std::unexpected(err_invalid_input(fill(kUnreadableText, {sax.error})));
    // A key given twice keeps its last value, as the parser of whole values
    // keeps it: this document is read that way, from the start.
    if (auto ok = sp.rewind(); !ok) return ok;
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        return std::unexpected(err_invalid_input(fill(kUnreadableText, {e.what()})));
    }
    return read_parsed(conn, doc);
}

}  // namespace

CmdResult<void> check_crm_backup(const json& data) {
    try {
        return read_parsed(nullptr, data);
    } catch (const std::bad_alloc&) {
        return std::unexpected(crm_error_from_sql(SQLITE_NOMEM, nullptr));
    }
}

CmdResult<void> import_crm(sqlite3* conn, const json& data) {
    try {
        return read_parsed(conn, data);
    } catch (const std::bad_alloc&) {
        return std::unexpected(crm_error_from_sql(SQLITE_NOMEM, nullptr));
    }
}

CmdResult<void> import_crm_text(sqlite3* conn, std::string_view text) {
    auto sp = Savepoint::open(conn, kImportText);
    if (!sp) return std::unexpected(std::move(sp.error()));
    CmdResult<void> out;
    try {
        out = read_text(conn, *sp, text);
    } catch (const std::bad_alloc&) {
        out = std::unexpected(crm_error_from_sql(SQLITE_NOMEM, nullptr));
    }
    // A failure takes back what was written; the savepoint goes either way
    // (neither statement can fail in an open transaction; when a failure
    // ended the transaction there is nothing left to take back).
    (void)(out ? sp->release() : sp->unwind());
    return out;
}

CmdResult<void> crm_import(const Ctx& ctx, Import& arg) { return import_crm(ctx.conn, arg.data); }

}  // namespace vt::crm

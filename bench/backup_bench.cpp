// The CRM backup on the benchmark studio (studio.h): the export through
// the crm command to the text the page receives, and the import of that text
// back into the database, each with the extra peak memory it needs, next to
// the document's size. Baselines from the same run:
//  - export: a hand-written loop that reads the same rows and writes the same
//    JSON text (checked byte for byte against the export's);
//  - import: the same deletes and bare inserts of the same rows (read into
//    memory beforehand) in one transaction.
// Each operation and its baseline take turns; the figures are the shortest
// runs. The import is also measured through the crm entry from an already
// parsed argument value (what the page's message becomes in the shell).
// Each figure is printed with its baseline and the ratio.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "common/app_handle.h"
#include "crm/backup/backup.h"
#include "crm/dispatch/entry.h"
#include "crm/install.h"
#include "store/db.h"
#include "studio.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const vt::AppHandle& app() { return vt::bench::studio_app(); }
vt::store::Db& db() { return app().states->get<vt::store::Db>(); }
// The baselines work on this handle directly, while import_text reaches the connection through
// with_db_locked.
sqlite3* conn() { return db().conn; }

void exec(const char* sql) { vt::bench::exec(conn(), sql); }

// ---- memory -------------------------------------------------------------------

std::int64_t status_kib(const char* field) {
    // Each line of this file looks like "VmRSS:  2048 kB". With the field "VmRSS:", atoll starts
    // just after the colon, skips the blanks and stops at the unit, giving 2048. The field must
    // include its colon for this to work.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::char_traits<char>::length(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n);
    // If neither field can be found, extra_peak subtracts -1 from -1 and gets 0, which memory_line
    // later leaves out of the report.
    return -1;
}

// Resident memory added at the peak of `fn`, in bytes: the peak is reset
// (and freed heap memory handed back) just before. Only `fn` is timed.
template <class Fn>
std::int64_t extra_peak(benchmark::State& state, Fn&& fn) {
    // The benchmark's timer must be running on entry and is running again on return. It is paused
    // around the trimming and the reads of /proc so that they don't count.
    state.PauseTiming();
    malloc_trim(0);
    // Writing 5 here makes Linux lower the recorded peak (VmHWM) to the current resident size. The
    // temporary stream is closed at the end of the statement, so the reset has reached the kernel
    // before the next line reads the starting size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = status_kib("VmRSS:");
    state.ResumeTiming();
    fn();
    state.PauseTiming();
    // Both figures are in KiB. A start of 100000 and a peak of 300000 give 200000 KiB, returned as
    // 204800000 bytes. What was resident before the call, such as the kept document, is not part
    // of the result.
    const std::int64_t extra = (status_kib("VmHWM:") - before) * 1024;
    state.ResumeTiming();
    return extra;
}

// Filled by the benchmarks and read by main after the run, all in bytes. Each peak is the largest
// of its iterations, and a field stays 0 if its benchmark did not run.
struct Figures {
    // Set by BM_Export alone. If a filter leaves that benchmark out, this stays 0 and main prints
    // none of the figures that are relative to the document's size.
    std::size_t document = 0;
    std::int64_t export_peak = 0;
    std::int64_t import_text_peak = 0;
    std::int64_t import_entry_peak = 0;
};
Figures& figures() {
    static Figures f;
    return f;
}

// The shortest run of each measured operation, in ms: on a shared machine
// the minimum is the figure least disturbed by other work.
std::map<std::string, double>& best() {
    // The keys are the labels given to timed, and main looks them up by the same strings. A label
    // changed in one place only makes its line vanish from the report without an error.
    static std::map<std::string, double> b;
    return b;
}
// Uses its own clock because the library reports a figure for a whole run of iterations, while the
// minimum needs the time of each single call.
template <class Fn>
void timed(const char* what, Fn&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The first call for a label inserts its time; later calls find the entry and lower it if they
    // were faster. Runs of 120, 100 and 110 ms leave 100.
    auto [it, fresh] = best().try_emplace(what, ms);
    if (!fresh) it->second = std::min(it->second, ms);
}

// ---- export ---------------------------------------------------------------------

// The document as the crm command answers it to the page.
std::string export_text() {
    // Going through the command table and run includes the cost of the command layer in the
    // export's time, not just that of reading the tables.
    const vt::commands::Command* crm = vt::commands::find("crm");
    vt::commands::Outcome o = vt::commands::run(*crm, app(), {json{{"cmd", "crm_export"}, {"args", nullptr}}});
    if (!o.ok) {
        std::fprintf(stderr, "bench: export: %s\n", o.dump().c_str());
        std::abort();
    }
    // The answer is either text that is already written or a value that still has to be
    // serialised. Moving the text out avoids a second copy, which would raise the measured peak.
    return o.text.empty() ? o.dump() : std::move(o.text);
}

// Filled by the first benchmark that needs it and kept until the end of the run. The imports read
// it, and the baseline export is compared with it.
std::string& document() {
    static std::string doc;
    return doc;
}

// The hand-written export: each table's columns listed in byte order of
// their names, every value written by its stored type.
struct HandTable {
    // One table of the hand-written export. hand_export pairs the name at position i with result
    // column i, so `columns` must list exactly what `select` returns, in the same order.
    const char* name;
    const char* select;
    std::vector<const char*> columns;
};
const std::vector<HandTable>& hand_tables() {
    // The tables are in byte order too: "subscription_suspensions" comes before "subscriptions"
    // because '_' sorts before 's'. A table or column that is missing or out of place makes the
    // text differ, and BM_ExportBaseline then aborts.
    static const std::vector<HandTable> t = {
        {"agenda_exceptions",
         "SELECT action, capacity, date, done_at, duration_min, id, instructor_id, notes, original_date, room_id, "
         "series_id, start_time, title FROM agenda_exceptions ORDER BY id",
         {"action", "capacity", "date", "done_at", "duration_min", "id", "instructor_id", "notes", "original_date",
          "room_id", "series_id", "start_time", "title"}},
        {"agenda_series",
         "SELECT all_day, by_weekday, capacity, category, color, count, course_id, created_at, days, duration_min, freq, "
         "id, instructor_id, interval, kind, member_id, notes, room_id, start_date, start_time, title, until_date "
         "FROM agenda_series ORDER BY id",
         {"all_day", "by_weekday", "capacity", "category", "color", "count", "course_id", "created_at", "days",
          "duration_min", "freq", "id", "instructor_id", "interval", "kind", "member_id", "notes", "room_id",
          "start_date", "start_time", "title", "until_date"}},
        {"crm_bookings",
         "SELECT attended_at, cancelled_at, created_at, forced, id, member_id, notified_at, occurrence_date, "
         "promoted_at, series_id, status FROM crm_bookings ORDER BY id",
         {"attended_at", "cancelled_at", "created_at", "forced", "id", "member_id", "notified_at", "occurrence_date",
          "promoted_at", "series_id", "status"}},
        {"crm_courses",
         "SELECT archived_at, color, created_at, default_capacity, default_duration_min, default_instructor_id, "
         "default_room_id, description, id, name FROM crm_courses ORDER BY id",
         {"archived_at", "color", "created_at", "default_capacity", "default_duration_min", "default_instructor_id",
          "default_room_id", "description", "id", "name"}},
        {"crm_devices",
         "SELECT clock_skew_seconds, id, last_seen_at, name, paired_at, rejected_count, revoked_at, token_hash "
         "FROM crm_devices ORDER BY id",
         {"clock_skew_seconds", "id", "last_seen_at", "name", "paired_at", "rejected_count", "revoked_at", "token_hash"}},
        {"crm_instructors", "SELECT archived_at, color, created_at, id, name, phone FROM crm_instructors ORDER BY id",
         {"archived_at", "color", "created_at", "id", "name", "phone"}},
        {"crm_rooms", "SELECT archived_at, capacity, color, created_at, id, name FROM crm_rooms ORDER BY id",
         {"archived_at", "capacity", "color", "created_at", "id", "name"}},
        {"crm_settings", "SELECT key, value FROM crm_settings WHERE key <> 'schema_version' ORDER BY key",
         {"key", "value"}},
        {"crm_visits",
         "SELECT at, client_id, created_at, device_at, device_id, direction, id, member_id, source, warnings "
         "FROM crm_visits ORDER BY id",
         {"at", "client_id", "created_at", "device_at", "device_id", "direction", "id", "member_id", "source",
          "warnings"}},
        {"medical_certificates",
         "SELECT created_at, expires_on, id, kind, member_id FROM medical_certificates ORDER BY id",
         {"created_at", "expires_on", "id", "kind", "member_id"}},
        {"members",
         "SELECT archived_at, athlete_key, birth_date, checkin_code, checkin_pin, city, created_at, email, first_name, "
         "id, last_name, notes, phone, postal_code, province, sex, street, tax_code FROM members ORDER BY id",
         {"archived_at", "athlete_key", "birth_date", "checkin_code", "checkin_pin", "city", "created_at", "email",
          "first_name", "id", "last_name", "notes", "phone", "postal_code", "province", "sex", "street", "tax_code"}},
        {"plans", "SELECT active, duration_n, duration_unit, id, name, price_cents, rules FROM plans ORDER BY id",
         {"active", "duration_n", "duration_unit", "id", "name", "price_cents", "rules"}},
        {"subscription_suspensions",
         "SELECT from_date, id, reason, subscription_id, to_date FROM subscription_suspensions ORDER BY id",
         {"from_date", "id", "reason", "subscription_id", "to_date"}},
        {"subscriptions",
         "SELECT cancel_reason, cancelled_on, created_at, duration_n, duration_unit, end_date, enrollment_fee_cents, "
         "entries_total, id, member_id, plan_id, plan_name, price_cents, refund_cents, renewal_of, start_date "
         "FROM subscriptions ORDER BY id",
         {"cancel_reason", "cancelled_on", "created_at", "duration_n", "duration_unit", "end_date",
          "enrollment_fee_cents", "entries_total", "id", "member_id", "plan_id", "plan_name", "price_cents",
          "refund_cents", "renewal_of", "start_date"}},
    };
    return t;
}

// Texts of this studio are valid UTF-8: only quotes, backslashes and
// control characters need escapes.
void hand_text(std::string& out, const char* p, int n) {
    // Lower-case digits, since the result is compared byte for byte with the export's text.
    static const char* kHex = "0123456789abcdef";
    out += '"';
    // Runs by length rather than to a terminator, so a zero byte inside a text is written as an
    // escape and does not cut it short.
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character
                // would be negative, pass this test and be escaped one by one. As unsigned values
                // they are at least 0x80 and are copied unchanged.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += kHex[(c >> 4) & 0xF];
                    out += kHex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string hand_export() {
    // "tables" comes before "version", again in byte order.
    std::string out = "{\"tables\":{";
    bool first_table = true;
    for (const auto& t : hand_tables()) {
        if (!first_table) out += ',';
        first_table = false;
        out += '"';
        out += t.name;
        out += "\":[";
        std::vector<std::string> keys;
        // The punctuation is built into the keys once per table. For crm_settings they are {"key":
        // and ,"value": so the first key opens the row's object and the row loop only has to close
        // it.
        for (std::size_t i = 0; i < t.columns.size(); ++i) keys.push_back((i ? ",\"" : "{\"") + std::string(t.columns[i]) + "\":");
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn(), t.select, -1, &st, nullptr) != SQLITE_OK) std::abort();
        bool first_row = true;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (!first_row) out += ',';
            first_row = false;
            for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
                out += keys[static_cast<std::size_t>(i)];
                // SQLite stores a type with each value, not just with the column, so the choice is
                // made again for every cell.
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER: {
                        // The longest 64-bit integer takes 20 characters with its sign. to_chars
                        // writes no terminator, so the text ends at r.ptr.
                        char buf[24];
                        auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_int64(st, i));
                        out.append(buf, r.ptr);
                        break;
                    }
                    // Leaves the formatting of reals to the JSON library: 1.0 is written as 1.0,
                    // not as 1.
                    case SQLITE_FLOAT: out += json(sqlite3_column_double(st, i)).dump(); break;
                    case SQLITE_TEXT:
                        // The pointer is valid only until the statement moves on, so hand_text
                        // copies the characters at once.
                        hand_text(out, reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
                        break;
                    // Reached by NULL, and by a blob as well, which would also be written as null.
                    default: out += "null";
                }
            }
            out += '}';
        }
        sqlite3_finalize(st);
        out += ']';
    }
    // The version is a literal and has to change together with the one the export writes, or the
    // comparison in BM_ExportBaseline fails.
    out += "},\"version\":4}";
    return out;
}

void BM_Export(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        // extra_peak is the outer call, so the time kept by timed leaves out the trimming and the
        // reads of /proc. The text outlives the measured call, so its own size is part of the
        // peak.
        const std::int64_t extra = extra_peak(state, [&] { timed("export", [&] { text = export_text(); }); });
        figures().export_peak = std::max(figures().export_peak, extra);
        state.PauseTiming();
        figures().document = text.size();
        // Only the first export is kept, so the texts of round two are compared with a document
        // written before any import ran.
        if (document().empty()) document() = std::move(text);
        text = std::string();
        state.ResumeTiming();
    }
}

void BM_ExportBaseline(benchmark::State& state) {
    // Needed when a filter runs this benchmark without BM_Export. It stands before the loop and so
    // is not timed.
    if (document().empty()) document() = export_text();
    for (auto _ : state) {
        std::string text;
        timed("export baseline", [&] { text = hand_export(); });
        state.PauseTiming();
        // Checked on every iteration with the timer paused. In round two the imports have already
        // rewritten the tables, so the comparison also shows that the rows still produce the
        // document they came from.
        if (text != document()) {
            std::fprintf(stderr, "bench: the hand-written export differs from the export\n");
            std::abort();
        }
        text = std::string();
        state.ResumeTiming();
    }
}

// ---- import ---------------------------------------------------------------------

// The command's write transaction around the streaming import of the text.
void import_text(const std::string& text) {
    auto r = vt::crm::with_db_locked(db(), [&](sqlite3* c) {
        // import_crm_text runs inside a transaction opened here. bare_inserts opens its own in the
        // same way, so both sides pay for one transaction and one commit.
        vt::bench::exec(c, "BEGIN DEFERRED");
        auto ok = vt::crm::import_crm_text(c, text);
        if (!ok) {
            std::fprintf(stderr, "bench: import: %s %s\n", ok.error().code.c_str(), ok.error().message.c_str());
            std::abort();
        }
        vt::bench::exec(c, "COMMIT");
    });
    // An error of the import itself has already aborted inside the callback; this checks the
    // result of with_db_locked.
    if (!r) std::abort();
}

void BM_ImportText(benchmark::State& state) {
    // The text must exist before the loop, or the first import would be charged for an export.
    if (document().empty()) document() = export_text();
    for (auto _ : state) {
        const std::int64_t extra = extra_peak(state, [&] { timed("import", [&] { import_text(document()); }); });
        figures().import_text_peak = std::max(figures().import_text_peak, extra);
    }
}

void BM_ImportEntry(benchmark::State& state) {
    if (document().empty()) document() = export_text();
    // Parsed once, before the loop. Neither the parsing time nor the memory of the parsed value
    // counts; the peak shows only what the entry adds to it.
    json args = {{"data", json::parse(document())}};
    for (auto _ : state) {
        const std::int64_t extra = extra_peak(state, [&] {
            timed("import entry", [&] {
                if (!vt::crm::crm(db(), "crm_import", args, &vt::crm::system_clock_now)) std::abort();
            });
        });
        figures().import_entry_peak = std::max(figures().import_entry_peak, extra);
    }
}

// The rows of every table read into memory, with each table's insert.
struct Value {
    // Tells which of the other members holds the value: `i` for an integer, `f` for a real, `text`
    // for a text. For NULL none of them is read.
    int type = SQLITE_NULL;
    std::int64_t i = 0;
    double f = 0;
    std::string text;
};
// What bare_inserts needs for one table: both statements ready made, and the cells in one flat
// list. With 2 columns and 3 rows there are 6 cells, and the second row starts at index 2.
struct TableRows {
    std::string insert;
    std::string remove;
    int columns = 0;
    std::vector<Value> values;  // row after row
};

// Carries the same condition as the delete for this table. The schema_version row is never
// removed, so it must not be among the rows inserted again.
constexpr const char* kSettingsRows = "SELECT key, value FROM crm_settings WHERE key <> 'schema_version' ORDER BY key";

const std::vector<TableRows>& all_rows() {
    // The rows are read once, at the first call, and kept until the process ends. The later
    // baseline runs insert this same copy, and bare_inserts can bind its texts without copying
    // them.
    static const std::vector<TableRows> rows = [] {
        // Schema order of the columns the backup carries, parents first.
        const std::vector<std::pair<const char*, const char*>> tables = {
            {"plans", "id, name, price_cents, duration_n, duration_unit, rules, active"},
            {"members", "id, first_name, last_name, birth_date, tax_code, sex, email, phone, street, postal_code, city, "
                        "province, notes, athlete_key, created_at, archived_at, checkin_code, checkin_pin"},
            {"medical_certificates", "id, member_id, kind, expires_on, created_at"},
            {"subscriptions", "id, member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, start_date, "
                              "end_date, renewal_of, enrollment_fee_cents, cancelled_on, cancel_reason, refund_cents, "
                              "created_at, entries_total"},
            {"subscription_suspensions", "id, subscription_id, from_date, to_date, reason"},
            {"crm_rooms", "id, name, capacity, color, archived_at, created_at"},
            {"crm_instructors", "id, name, phone, color, archived_at, created_at"},
            {"crm_courses", "id, name, description, color, default_capacity, default_duration_min, default_room_id, "
                            "default_instructor_id, archived_at, created_at"},
            {"agenda_series", "id, kind, category, title, notes, color, member_id, start_date, all_day, start_time, "
                              "duration_min, days, freq, interval, by_weekday, until_date, count, created_at, course_id, "
                              "room_id, instructor_id, capacity"},
            {"agenda_exceptions", "id, series_id, original_date, action, date, start_time, duration_min, title, notes, "
                                  "done_at, room_id, instructor_id, capacity"},
            {"crm_bookings", "id, series_id, occurrence_date, member_id, status, forced, promoted_at, notified_at, "
                             "created_at, cancelled_at, attended_at"},
            {"crm_devices", "id, name, token_hash, paired_at, last_seen_at, revoked_at, clock_skew_seconds, rejected_count"},
            {"crm_visits", "id, member_id, at, direction, source, device_id, warnings, created_at, client_id, device_at"},
        };
        std::vector<TableRows> out;
        auto read = [&](const std::string& select, TableRows& t) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(conn(), select.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
            // Also the step by which bare_inserts walks the flat list, so it is taken from the
            // statement and not counted by hand.
            t.columns = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int i = 0; i < t.columns; ++i) {
                    Value v;
                    v.type = sqlite3_column_type(st, i);
                    // Only integers, reals and texts carry a value over. Anything else, a blob
                    // included, is recorded as NULL, just as hand_export writes it.
                    if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, i);
                    else if (v.type == SQLITE_FLOAT) v.f = sqlite3_column_double(st, i);
                    else if (v.type == SQLITE_TEXT)
                        v.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                      static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
                    else v.type = SQLITE_NULL;
                    t.values.push_back(std::move(v));
                }
            sqlite3_finalize(st);
        };
        // Handled apart from the list below because it keeps one of its rows on delete and is
        // ordered by key, while the other tables are emptied and ordered by id.
        TableRows settings;
        settings.insert = "INSERT INTO crm_settings (key, value) VALUES (?1, ?2)";
        settings.remove = "DELETE FROM crm_settings WHERE key <> 'schema_version'";
        read(kSettingsRows, settings);
        out.push_back(std::move(settings));
        for (const auto& [name, cols] : tables) {
            TableRows t;
            std::string marks;
            // One more column than there are commas: "id, name, phone" has two commas and gives 3.
            // The lists must therefore hold plain column names only.
            const int n = static_cast<int>(std::count(cols, cols + std::strlen(cols), ',')) + 1;
            // For n = 3 this builds "?1, ?2, ?3". Parameter i takes column i of the select below,
            // since both statements use the same list.
            for (int i = 1; i <= n; ++i) marks += (i > 1 ? ", ?" : "?") + std::to_string(i);
            t.insert = "INSERT INTO " + std::string(name) + " (" + cols + ") VALUES (" + marks + ")";
            t.remove = "DELETE FROM " + std::string(name);
            read("SELECT " + std::string(cols) + " FROM " + name + " ORDER BY id", t);
            out.push_back(std::move(t));
        }
        return out;
    }();
    return rows;
}

void bare_inserts() {
    const auto& tables = all_rows();
    exec("BEGIN DEFERRED");
    // Postpones foreign key checks to the commit, so a row may refer to one that is inserted
    // later. SQLite switches this off at the end of each transaction, so it has to be set after
    // every BEGIN.
    exec("PRAGMA defer_foreign_keys = ON");
    // Deletes in reverse order, so that rows which refer to others go before the rows they refer
    // to. The inserts below run forwards, parents first.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) exec(it->remove.c_str());
    for (const auto& t : tables) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn(), t.insert.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
        // `r` is the index of a row's first cell and moves on by a whole row. For an empty table
        // the loop body never runs.
        for (std::size_t r = 0; r < t.values.size(); r += static_cast<std::size_t>(t.columns)) {
            for (int i = 0; i < t.columns; ++i) {
                const Value& v = t.values[r + static_cast<std::size_t>(i)];
                // SQLite numbers parameters from 1, hence i + 1. SQLITE_STATIC makes it use the
                // text in place without a copy, which is allowed because all_rows keeps the
                // strings unchanged for the whole run.
                if (v.type == SQLITE_INTEGER) sqlite3_bind_int64(st, i + 1, v.i);
                else if (v.type == SQLITE_FLOAT) sqlite3_bind_double(st, i + 1, v.f);
                else if (v.type == SQLITE_TEXT)
                    sqlite3_bind_text64(st, i + 1, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
                else sqlite3_bind_null(st, i + 1);
            }
            if (sqlite3_step(st) != SQLITE_DONE) {
                std::fprintf(stderr, "bench: %s\n", sqlite3_errmsg(conn()));
                std::abort();
            }
            // The statement has to be reset before it can be bound and run again. Bindings survive
            // a reset, but each parameter is bound anew for every row, NULLs included, so no value
            // carries over from the row before.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    // The postponed foreign key checks fall here, inside the time measured for the baseline.
    exec("COMMIT");
}

void BM_ImportBaseline(benchmark::State& state) {
    // Reads the rows before the loop, so that the baseline times only the deletes, the inserts and
    // the commit.
    all_rows();
    for (auto _ : state) timed("import baseline", bare_inserts);
}

// The count of references pointing nowhere, which the import runs last.
void BM_ForeignKeyCheck(benchmark::State& state) {
    // Yields one row per broken reference and changes nothing. It is timed alone so that main can
    // set this part of the import against the bare inserts.
    for (auto _ : state) timed("foreign keys", [] { exec("SELECT count(*) FROM pragma_foreign_key_check"); });
}

// Each operation and its baseline take turns, twice, so that a change in the
// machine's load falls on both.
void register_all() {
    auto add = [](const std::string& name, void (*fn)(benchmark::State&), int iterations) {
        // A fixed number of iterations stops the library from repeating these long operations
        // until it has enough samples.
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    // The suffix keeps the names of the two rounds apart, as in BM_Export/round:1. The labels used
    // by timed have no round, so the minimum is taken over both: 6 runs for each export and 4 for
    // each import from text.
    for (int round = 1; round <= 2; ++round) {
        const std::string r = "/round:" + std::to_string(round);
        add("BM_Export" + r, BM_Export, 3);
        add("BM_ExportBaseline" + r, BM_ExportBaseline, 3);
        add("BM_ImportText" + r, BM_ImportText, 2);
        add("BM_ImportBaseline" + r, BM_ImportBaseline, 2);
    }
    // Runs once, after both rounds, and is compared with the baseline import measured in them.
    add("BM_ImportEntry", BM_ImportEntry, 2);
    add("BM_ForeignKeyCheck", BM_ForeignKeyCheck, 3);
}

double mib(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Stops on an unknown option before the studio is seeded.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_all();
    app();  // seeding is not timed
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = figures();
    // Gives -1 for a label that was never timed, for instance because a filter left its benchmark
    // out.
    auto time_of = [](const char* what) {
        auto it = best().find(what);
        return it == best().end() ? -1.0 : it->second;
    };
    const double doc = static_cast<double>(f.document);
    std::printf("document: %.1f MiB of JSON text; times are each operation's shortest run\n",
                mib(static_cast<std::int64_t>(f.document)));
    auto time_line = [&](const char* what, const char* ours, const char* base, const char* against) {
        const double o = time_of(ours), b = time_of(base);
        // Skips the line if either side did not run; the test on the baseline also prevents a
        // division by zero.
        if (o < 0 || b <= 0) return;
        // 150 ms against 100 ms gives 1.50x and still meets the target; 160 ms gives 1.60x and
        // gets the mark.
        const double ratio = o / b;
        std::printf("%s: %.0f ms against %.0f ms %s, %.2fx (target at most 1.5x)%s\n", what, o, b, against, ratio,
                    ratio <= 1.5 ? "" : "  ABOVE TARGET");
    };
    auto memory_line = [&](const char* what, std::int64_t peak) {
        // Without a document size there is nothing to divide by, and a peak of 0 means that the
        // benchmark did not run or that no growth was seen.
        if (doc <= 0 || peak == 0) return;
        // An extra peak of 15 MiB for a 10 MiB document prints as 1.50x.
        const double ratio = static_cast<double>(peak) / doc;
        std::printf("%s: %.1f MiB extra peak memory for a %.1f MiB document, %.2fx (target at most 2x)%s\n", what,
                    mib(peak), mib(static_cast<std::int64_t>(f.document)), ratio, ratio <= 2.0 ? "" : "  ABOVE TARGET");
    };
    // The second and third arguments must match the labels given to timed letter for letter.
    time_line("export to the page's text", "export", "export baseline", "for the hand-written loop");
    memory_line("export to the page's text", f.export_peak);
    time_line("import from the document's text", "import", "import baseline", "for the same deletes and bare inserts");
    memory_line("import from the document's text", f.import_text_peak);
    // Not bounded by the import: the argument decoder copies the parsed
    // `data` into the Import record before the handler runs.
    if (const double o = time_of("import entry"), b = time_of("import baseline"); o >= 0 && b > 0 && doc > 0)
        std::printf("import through the crm entry from an already parsed value (its argument record copies the value "
                    "first): %.0f ms, %.2fx the bare inserts; %.1f MiB extra peak memory, %.2fx the document\n",
                    o, o / b, mib(f.import_entry_peak), static_cast<double>(f.import_entry_peak) / doc);
    // The ratio is to the bare inserts, not to the import that this check is part of.
    if (const double fk = time_of("foreign keys"), b = time_of("import baseline"); fk >= 0 && b > 0)
        std::printf("of which the final count of broken references: %.0f ms (%.2fx of the baseline)\n", fk, fk / b);
    benchmark::Shutdown();
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, so a failed removal
    // leaves the exit status at 0.
    fs::remove_all(vt::bench::bench_dir(), ec);
    return 0;
}

// libFuzzer target over the whole `crm` entry: each input is a short list of
// sub-command calls, run through vt::crm::crm on a studio database file
// opened as start-up opens it and seeded with members, certificates, plans,
// subscriptions, settings, the agenda, bookings, devices and visits. Every
// call must keep these rules (a break aborts, as does an exception):
//   - its answer is JSON that writes out as valid UTF-8 and reads back as
//     the same value, or an error whose code is a CRM or store code and
//     whose message is valid UTF-8;
//   - a call that fails, or that only reads, leaves every table (and the
//     schema) as it was, compared by a digest of every row;
//   - a name outside the 72 answers "crm/unknown-command" with its name, and
//     a name among them never answers that code.
//
// Input: one call a line (at most kMaxCalls), `name<TAB>args`. The name is
// taken as it is, or as a JSON string when it starts with '"' (to reach
// control characters); args is JSON text, or taken as a JSON string when it
// does not parse; no tab means null arguments. A name that is not valid
// UTF-8 cannot come from the shell, so that call is skipped.
//
// One database serves every input, on one connection whose statement cache
// lives on from input to input as it does in the program. After an input
// whose writes changed rows, only the tables whose digest moved are filled
// again from a copy of the seed in memory, attached to the same connection
// (rows added deleted, rows gone inserted, rows changed written back, in the
// order the references allow); the schema untouched, no statement has to be
// prepared again. Should that fail, or the schema have moved, the whole file is
// written back from the copy (SQLite's backup). A call that moved neither
// the connection's change count nor the file's data version cannot have
// changed a row, so its digest is not taken; one such call in 64 is still
// checked, and so is the seed after one input in 4096. Otherwise a digest
// hashes again only the tables whose rows a statement was about to change
// (SQLite's pre-update hook, which also sees rows of a transaction rolled
// back) and SQLite's own tables, the schema when its cookie moved; one
// check in 64 of a read or a failed call takes every table. An answer is
// written out into a buffer kept from call to call and read back against
// itself value by value, without a second document. An answer that its
// handler wrote as text (the export) is asked for as that text, the way the
// command layer hands it to the page, and read through once: valid JSON,
// one value, no number that would read back as another.
//
// Built by fuzz/CMakeLists.txt with clang 16 and libc++ (see
// scripts/fuzz.sh), run for a bounded time.
#include <signal.h>
#include <unistd.h>

// The row hook before each change; Debian's SQLite is built with it.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "crm/dispatch/entry.h"
#include "crm/errors.h"
#include "crm/install.h"
#include "wire/json_text.h"
#include "store/errors.h"
#include "store/open.h"

// The checks' own code stays out of the coverage that steers the fuzzer.
#define VT_HARNESS __attribute__((no_sanitize("coverage")))

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxCalls = 4;

// The sub-commands by name: forty-four that write, twenty-eight that read.
constexpr std::string_view kWriteNames[] = {
    "crm_member_create",        "crm_member_update",       "crm_member_archive",
    "crm_member_checkin_codes", "crm_member_set_pin",      "crm_member_regenerate_code",
    "crm_member_restore",       "crm_member_link_athlete", "crm_certificate_add",
    "crm_plan_create",          "crm_plan_update",         "crm_settings_set",
    "crm_subscription_sell",    "crm_subscription_renew",  "crm_subscription_suspend",
    "crm_subscription_resume",  "crm_subscription_cancel", "crm_series_create",
    "crm_series_update",        "crm_series_delete",       "crm_occurrence_set_done",
    "crm_room_create",          "crm_room_update",         "crm_instructor_create",
    "crm_instructor_update",    "crm_course_create",       "crm_course_update",
    "crm_booking_create",       "crm_booking_cancel",      "crm_booking_set_no_show",
    "crm_booking_set_notified", "crm_member_delete",       "crm_certificate_delete",
    "crm_subscription_delete",  "crm_plan_delete",         "crm_room_delete",
    "crm_instructor_delete",    "crm_course_delete",       "crm_booking_delete",
    "crm_booking_copy",         "crm_import",              "crm_visit_register",
    "crm_visit_delete",         "crm_device_revoke",
};
constexpr std::string_view kReadNames[] = {
    "crm_report_monthly",         "crm_report_at_risk",      "crm_member_get",
    "crm_member_search",          "crm_member_find_by_athlete", "crm_member_overview",
    "crm_certificates_expiring",  "crm_plan_list",           "crm_settings_get",
    "crm_subscriptions_expiring", "crm_agenda_range",        "crm_member_appointments",
    "crm_series_get",             "crm_room_list",           "crm_instructor_list",
    "crm_course_list",            "crm_lesson_get",          "crm_lesson_conflicts",
    "crm_series_impact",          "crm_booking_check",       "crm_member_bookings",
    "crm_bookings_to_notify",     "crm_agenda_conflicts",    "crm_export",
    "crm_visits_day",             "crm_member_visits",       "crm_member_checkin_get",
    "crm_devices_list",
};
static_assert(std::size(kWriteNames) == 44 && std::size(kReadNames) == 28);

enum class Kind { Write, Read, Unknown };

Kind kind_of(std::string_view name) {
    for (auto n : kWriteNames)
        if (n == name) return Kind::Write;
    for (auto n : kReadNames)
        if (n == name) return Kind::Read;
    return Kind::Unknown;
}

// The answer of the name check to a name outside the 72.
std::string unknown_message(std::string_view name) { return vt::crm::err_unknown_command(name).message; }

// The rows the seed imports: two members (one archived), a plan with two
// subscriptions, one renewing the other, a suspension, a room, an
// instructor, a course with its weekly lesson series (a moved and a skipped
// date, bookings past and ahead, one cancelled), an appointment, two devices
// (one revoked) and paired visits over three months.
constexpr const char* kSeedImport = R"({"data": {"version": 4, "tables": {
  "plans": [{"id": 1, "name": "Mensile", "price_cents": 5000, "duration_n": 1, "duration_unit": "month",
             "rules": "{}", "active": 1}],
  "members": [
    {"id": 1, "first_name": "Anna", "last_name": "Rossi", "birth_date": "1985-02-28", "sex": "F", "notes": "",
     "athlete_key": "ath-1", "created_at": "2024-01-02T08:00:00Z", "checkin_pin": "654321"},
    {"id": 2, "first_name": "Luca", "last_name": "Bianchi", "notes": "", "created_at": "2024-01-03T08:00:00Z",
     "archived_at": "2024-03-01T08:00:00Z"}],
  "medical_certificates": [
    {"id": 1, "member_id": 1, "kind": "agonistico", "expires_on": "2024-03-20", "created_at": "2024-01-02T08:00:00Z"}],
  "subscriptions": [
    {"id": 1, "member_id": 1, "plan_id": 1, "plan_name": "Mensile", "price_cents": 5000, "duration_n": 1,
     "duration_unit": "month", "start_date": "2024-01-02", "end_date": "2024-02-01", "enrollment_fee_cents": 2500,
     "created_at": "2024-01-02T08:00:00Z"},
    {"id": 2, "member_id": 1, "plan_id": 1, "plan_name": "Mensile", "price_cents": 5000, "duration_n": 1,
     "duration_unit": "month", "start_date": "2024-02-02", "end_date": "2024-03-01", "renewal_of": 1,
     "enrollment_fee_cents": 0, "created_at": "2024-01-30T08:00:00Z"}],
  "subscription_suspensions": [{"id": 1, "subscription_id": 1, "from_date": "2024-01-10", "to_date": "2024-01-12",
                                "reason": "malattia"}],
  "crm_rooms": [{"id": 1, "name": "Sala A", "capacity": 2, "color": "#ff0000", "created_at": "2024-01-01T00:00:00Z"}],
  "crm_instructors": [{"id": 1, "name": "Marco", "phone": "333 2", "created_at": "2024-01-01T00:00:00Z"}],
  "crm_courses": [{"id": 1, "name": "Pilates", "description": "", "default_capacity": 2, "default_duration_min": 60,
                   "default_room_id": 1, "default_instructor_id": 1, "created_at": "2024-01-01T00:00:00Z"}],
  "agenda_series": [
    {"id": 1, "kind": "lesson", "title": "Pilates", "notes": "", "start_date": "2024-01-01", "all_day": 0,
     "start_time": "18:00", "duration_min": 60, "freq": "weekly", "interval": 1, "by_weekday": "MO,WE",
     "until_date": "2024-06-30", "created_at": "2024-01-01T00:00:00Z", "course_id": 1, "room_id": 1,
     "instructor_id": 1, "capacity": 2},
    {"id": 2, "kind": "appointment", "category": "trial", "title": "Telefonata", "notes": "n", "member_id": 2,
     "start_date": "2024-03-01", "all_day": 1, "days": 2, "freq": "none", "interval": 1,
     "created_at": "2024-01-01T00:00:00Z"}],
  "agenda_exceptions": [
    {"id": 1, "series_id": 1, "original_date": "2024-03-04", "action": "move", "date": "2024-03-05",
     "start_time": "19:00", "duration_min": 45, "room_id": 1, "capacity": 1},
    {"id": 2, "series_id": 1, "original_date": "2024-03-18", "action": "skip"}],
  "crm_bookings": [
    {"id": 1, "series_id": 1, "occurrence_date": "2024-03-04", "member_id": 1, "status": "booked",
     "created_at": "2024-03-01T00:00:00Z", "attended_at": "2024-03-05T18:50:00"},
    {"id": 2, "series_id": 1, "occurrence_date": "2024-03-11", "member_id": 1, "status": "booked",
     "created_at": "2024-03-01T00:00:00Z"},
    {"id": 3, "series_id": 1, "occurrence_date": "2024-03-11", "member_id": 2, "status": "cancelled",
     "created_at": "2024-03-01T00:00:00Z", "cancelled_at": "2024-03-02T00:00:00Z"}],
  "crm_devices": [
    {"id": 1, "name": "Tablet", "token_hash": "hash-1", "paired_at": "2024-01-01T00:00:00Z",
     "last_seen_at": "2024-03-09T09:00:00Z", "clock_skew_seconds": -4, "rejected_count": 2},
    {"id": 2, "name": "Vecchio", "token_hash": "hash-2", "paired_at": "2024-01-01T00:00:00Z",
     "revoked_at": "2024-02-01T00:00:00Z", "rejected_count": 0}],
  "crm_visits": [
    {"id": 1, "member_id": 1, "at": "2024-01-15T09:00:00", "direction": "in", "source": "qr", "device_id": 1,
     "warnings": "[]", "created_at": "2024-01-15T08:00:00Z", "client_id": "c-1", "device_at": "2024-01-15T08:59:58"},
    {"id": 2, "member_id": 1, "at": "2024-01-15T10:30:00", "direction": "out", "source": "reception",
     "warnings": "[]", "created_at": "2024-01-15T09:30:00Z"},
    {"id": 3, "member_id": 1, "at": "2024-03-09T18:00:00", "direction": "in", "source": "pin",
     "warnings": "[\"certificate\"]", "created_at": "2024-03-09T17:00:00Z"},
    {"id": 4, "member_id": 2, "at": "2024-02-20T07:00:00", "direction": "in", "source": "reception",
     "warnings": "[\"subscription\"]", "created_at": "2024-02-20T06:00:00Z"}],
  "crm_settings": [{"key": "checkin_attendance_since", "value": "2024-01-01"}]}}})";

// 2024-03-10T10:00:00Z, the day the seeded studio lives in.
std::chrono::system_clock::time_point fixed_now() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1710064800));
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

VT_HARNESS bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

// ---- the digest of every table -------------------------------------------------

struct Digest {
    std::vector<std::uint64_t> tables;  // one hash a table, in the order of Studio::tables
    // The file's schema cookie when the schema's hash was taken: every
    // change of the schema moves it, so an equal cookie needs no new hash.
    sqlite3_int64 schema_version = -1;
    bool operator==(const Digest& o) const { return tables == o.tables; }
};

// The tables whose rows were written since the set was last cleared.
struct Touched {
    std::vector<bool> tables;  // in the order of Studio::tables
    bool other = false;        // a table the file did not have at start-up
    void clear() {
        tables.assign(tables.size(), false);
        other = false;
    }
};

// FNV-1a over eight bytes at a time, then the bytes left.
VT_HARNESS void mix(std::uint64_t& h, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, b + i, 8);
        h ^= w;
        h *= 0x100000001b3ULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i) {
        h ^= b[i];
        h *= 0x100000001b3ULL;
    }
}

// ---- reading an answer back ----------------------------------------------------

// A reader of written-out JSON that compares each value it reads with the
// one at the same place in `expected`, as the parsed document would compare
// with it (numbers as json compares them, objects key by key in the order
// they are written out), without building the document.
class ReadBack {
public:
    explicit ReadBack(const json& expected) : root_(&expected) {}

    // True when the text held exactly one value and it was `expected`.
    bool whole() const { return done_ && open_.empty(); }

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(json(v)); }
    bool string(json::string_t& v) {
        const json* e = next();
        if (!e || !e->is_string() || e->get_ref<const json::string_t&>() != v) return false;
        if (open_.empty()) done_ = true;
        return true;
    }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        const json* e = next();
        if (!e || !e->is_object()) return false;
        open_.push_back({e, e->cbegin(), 0});
        return true;
    }
    bool key(json::string_t& k) {
        Open& o = open_.back();
        if (o.it == o.value->cend() || o.it.key() != k) return false;
        o.pending = &o.it.value();
        ++o.it;
        return true;
    }
    bool end_object() { return close(open_.back().it == open_.back().value->cend()); }
    bool start_array(std::size_t) {
        const json* e = next();
        if (!e || !e->is_array()) return false;
        open_.push_back({e, {}, 0});
        return true;
    }
    bool end_array() { return close(open_.back().index == open_.back().value->size()); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open {
        const json* value;
        json::const_iterator it;  // objects: the next key
        std::size_t index;        // arrays: the next element
        const json* pending = nullptr;  // objects: the value of the key just read
    };

    // The value expected where the reader stands.
    const json* next() {
        if (open_.empty()) {
            if (done_ || started_) return nullptr;
            started_ = true;
            return root_;
        }
        Open& o = open_.back();
        if (o.value->is_object()) return std::exchange(o.pending, nullptr);
        if (o.index >= o.value->size()) return nullptr;
        return &(*o.value)[o.index++];
    }
    bool scalar(const json& v) {
        const json* e = next();
        if (!e || e->is_structured() || *e != v) return false;
        if (open_.empty()) done_ = true;
        return true;
    }
    bool close(bool complete) {
        if (!complete) return false;
        open_.pop_back();
        if (open_.empty()) done_ = true;
        return true;
    }

    const json* root_;
    std::vector<Open> open_;
    bool started_ = false;
    bool done_ = false;
};

// A reader of an answer that a handler wrote as text itself: valid JSON and
// valid UTF-8 (the reader refuses anything else), one value and nothing
// after it, and no number that reads back as another value (one too large
// for a double turns into infinity, which writes out as null). Such text
// parses into a document that writes out and reads back as itself, so no
// document is built.
struct WrittenText {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t v, const json::string_t&) { return std::isfinite(v); }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// ---- the studio ----------------------------------------------------------------

class Studio {
public:
    Studio() {
        // No bulk allocation of twenty pages for each new page cache: every
        // statement with a temporary b-tree (an IN list, a subquery, a
        // sort) opens one, and under AddressSanitizer each such allocation
        // is fresh memory whose headers are written page by page, which
        // took about a tenth of an input. Pages come one at a time instead.
        // Before SQLite is first used, as sqlite3_config asks.
        if (const int rc = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0); rc != SQLITE_OK)
            std::fprintf(stderr, "fuzz: note: the page cache keeps its bulk allocation (%s)\n", sqlite3_errstr(rc));
        vt::crm::install();
        folder_ = make_folder();
        db_ = vt::store::open_db_state(folder_ / "studio.db");
        if (!db_->conn) fail("cannot open the studio: " + db_->reason.value_or("?"));
        // Nothing here outlives a crash of the process; skip the syncs.
        exec(db_->conn, "PRAGMA synchronous=OFF");
        seed();
        list_tables();
        seed_digest_ = digest();
        // The seed's copies in memory: one of its own connection, for the
        // whole file written back, and one attached as `seed`, which the
        // refill reads without a file lock or a look for a journal.
        if (sqlite3_open(":memory:", &copy_) != SQLITE_OK) fail("cannot open the seed's copy");
        copy_db(db_->conn, copy_);
        attach_seed();
        copy_db(copy_, db_->conn);
        // (The copy moves the schema cookie.)
        const Digest copied = digest();
        if (copied != seed_digest_) fail("writing the seed back does not give the seed");
        seed_digest_ = copied;
        sqlite3_preupdate_hook(db_->conn, on_row, this);
    }

    ~Studio() {
        for (auto* st : selects_) sqlite3_finalize(st);
        for (auto& r : refills_)
            for (auto* st : {r.remove, r.insert, r.update}) sqlite3_finalize(st);
        sqlite3_finalize(rollback_);
        if (std::getenv("VT_FUZZ_STATS"))
            std::fprintf(stderr, "fuzz: %llu inputs restored, %llu of them by a whole copy; %llu quiet calls\n",
                         static_cast<unsigned long long>(restores_), static_cast<unsigned long long>(whole_copies_),
                         static_cast<unsigned long long>(quiet_calls_));
        sqlite3_finalize(begin_);
        sqlite3_finalize(commit_);
        sqlite3_finalize(schema_version_);
        if (copy_) sqlite3_close(copy_);
        db_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // Runs one input's calls and checks each one; puts the seed back after.
    // A call that fails or reads leaves the tables as they were (checked), so
    // the digest before a call is only taken again after a successful write.
    void run(const std::vector<std::pair<std::string, json>>& calls) {
        Digest before = seed_digest_;
        bool changed = false;  // a write succeeded and moved rows, so the seed may be gone
        input_touched_.clear();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!check_call(calls[i].first, calls[i].second, before)) continue;
            changed = true;
            if (i + 1 < calls.size()) before = digest_of(before, call_touched_);
        }
        if (changed) {
            restore();
        } else if (++quiet_inputs_ % 4096 == 0 && digest() != seed_digest_) {
            fail("an input without a change left the studio changed (" + changed_tables(digest(), seed_digest_) + ")");
        }
    }

    // The calls every name gets once at start-up.
    void check_every_name() {
        for (auto list : {std::span<const std::string_view>(kWriteNames), std::span<const std::string_view>(kReadNames)})
            for (auto name : list) {
                run({{std::string(name), json()}});
                run({{std::string(name), json::object()}});
            }
    }

private:
    // TMPDIR/vt-crm-entry-fuzz-<pid>, or in /dev/shm (memory) without
    // TMPDIR, else /tmp. The folders of processes that are gone (a crash, a
    // worker stopped by -fork) are removed first.
    static std::filesystem::path make_folder() {
        namespace fs = std::filesystem;
        const char* tmp = std::getenv("TMPDIR");
        fs::path base = "/tmp";
        if (tmp && *tmp)
            base = tmp;
        else if (access("/dev/shm", W_OK | X_OK) == 0)
            base = "/dev/shm";
        std::error_code ec;
        constexpr std::string_view kPrefix = "vt-crm-entry-fuzz-";
        for (const auto& e : fs::directory_iterator(base, ec)) {
            const std::string n = e.path().filename().string();
            if (!n.starts_with(kPrefix)) continue;
            const long pid = std::strtol(n.c_str() + kPrefix.size(), nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
        }
        const fs::path folder = base / (std::string(kPrefix) + std::to_string(getpid()));
        fs::remove_all(folder, ec);
        if (!fs::create_directory(folder, ec)) fail("cannot make the temporary folder " + folder.string());
        return folder;
    }

    static void exec(sqlite3* c, const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(c, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string e = err ? err : "?";
            sqlite3_free(err);
            fail(std::string("cannot run ") + sql + ": " + e);
        }
    }

    static void copy_db(sqlite3* from, sqlite3* to, const char* to_name = "main") {
        sqlite3_backup* b = sqlite3_backup_init(to, to_name, from, "main");
        if (!b) fail(std::string("cannot copy the database: ") + sqlite3_errmsg(to));
        const int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) fail(std::string("cannot copy the database: ") + sqlite3_errstr(rc));
    }

    // VT_FUZZ_TRACE set: every call and its answer go to standard error.
    vt::CmdResult<json> call(std::string_view name, const json& args) {
        auto r = vt::crm::crm(*db_, name, args, [] { return fixed_now(); }, vt::crm::AnswerForm::Text);
        if (trace_) {
            const auto h = json::error_handler_t::replace;
            std::fprintf(stderr, "call %s %s\n  -> %s\n", std::string(name).c_str(), args.dump(-1, ' ', false, h).c_str(),
                         r ? r->dump(-1, ' ', false, h).c_str()
                           : (r.error().code + " " + json(r.error().message).dump(-1, ' ', false, h)).c_str());
        }
        return r;
    }

    // The seeded studio, made through the entry itself: an import for the
    // rows that no sub-command wrote when this was written (agenda, bookings,
    // devices, visits), then the desk's own calls. A failure of a call that
    // must succeed stops the fuzzer; one of the others (handlers that came
    // later and may ask for more) is noted and left out.
    void seed() {
        enum Need { kMust, kMay };
        struct SeedCall {
            Need need;
            const char* name;
            const char* args;
        };
        const SeedCall calls[] = {
            {kMust, "crm_import", kSeedImport},
            {kMust, "crm_settings_set",
             R"({"settings": {"enrollmentFeeCents": 1500, "checkinPinEnabled": true, "checkinTabletEnabled": true,
                 "checkinAttendanceEnabled": true, "checkinPort": 9443}, "today": "2024-03-10"})"},
            {kMust, "crm_member_create",
             R"({"input": {"firstName": "Nicolò", "lastName": "D'Amico", "birthDate": "1990-05-01",
                 "taxCode": "DMCNCL90E01H501X", "sex": "M", "email": "n@example.it", "phone": "333 1",
                 "city": "Roma", "province": "RM", "notes": "note \"quoted\"", "athleteKey": "ath-3"}})"},
            {kMust, "crm_member_create", R"({"input": {"firstName": "Zoë", "lastName": "Ünal", "phone": "+39 06 1"}})"},
            {kMay, "crm_member_set_pin", R"({"memberId": 3, "pin": "123456"})"},
            {kMay, "crm_member_checkin_codes", R"({"memberId": 1})"},
            {kMust, "crm_certificate_add", R"({"memberId": 3, "input": {"kind": "agonistico", "expiresOn": "2024-04-01"}})"},
            {kMust, "crm_certificate_add", R"({"memberId": 4, "input": {"kind": "non_agonistico", "expiresOn": "2023-12-31"}})"},
            {kMust, "crm_plan_create",
             R"({"input": {"name": "Dieci ingressi", "priceCents": 8000, "durationN": 90, "durationUnit": "day",
                 "entries": 10}})"},
            {kMust, "crm_plan_create",
             R"({"input": {"name": "Vecchio", "priceCents": 0, "durationN": 7, "durationUnit": "day", "active": false}})"},
            {kMust, "crm_subscription_sell",
             R"({"input": {"memberId": 3, "planId": 1, "startDate": "2024-02-01"}, "today": "2024-03-10"})"},
            {kMust, "crm_subscription_renew", R"({"id": 3, "mode": "fromEnd", "planId": null, "today": "2024-03-10"})"},
            {kMust, "crm_subscription_sell",
             R"({"input": {"memberId": 1, "planId": 2, "startDate": "2024-03-02", "enrollmentFeeCents": 0},
                 "today": "2024-03-10"})"},
            {kMust, "crm_subscription_suspend",
             R"({"id": 5, "fromDate": "2024-03-05", "reason": "malattia", "today": "2024-03-10"})"},
            {kMust, "crm_subscription_cancel",
             R"({"id": 2, "cancelledOn": "2024-02-10", "reason": "trasloco", "refundCents": 1000, "today": "2024-03-10"})"},
            {kMay, "crm_member_archive", R"({"id": 4, "today": "2024-03-10"})"},
            {kMay, "crm_series_create",
             R"({"input": {"kind": "appointment", "category": "pt", "title": "Prova", "memberId": 3,
                 "startDate": "2024-03-12", "allDay": false, "startTime": "09:30", "durationMin": 30, "freq": "none"}})"},
            {kMay, "crm_booking_create",
             R"({"seriesId": 1, "occurrenceDate": "2024-03-13", "memberId": 3, "today": "2024-03-10"})"},
            {kMay, "crm_visit_register",
             R"({"memberId": null, "code": null, "pin": "123456", "source": "pin", "at": "2024-03-09T10:30:00"})"},
        };
        for (const auto& c : calls) {
            const json args = json::parse(c.args, nullptr, false);
            if (args.is_discarded()) fail(std::string("seed arguments do not parse: ") + c.args);
            auto r = call(c.name, args);
            if (r) continue;
            const std::string what = std::string("seeding ") + c.name + " failed: " + r.error().code + " " + r.error().message;
            if (c.need == kMust) fail(what);
            std::fprintf(stderr, "fuzz: note: %s\n", what.c_str());
        }
    }

    // Every table of the file, the schema table included, and a statement
    // reading each in rowid order.
    void list_tables() {
        tables_ = {"sqlite_schema"};
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_->conn, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &st,
                               nullptr) != SQLITE_OK)
            fail("cannot list the tables");
        while (sqlite3_step(st) == SQLITE_ROW) tables_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (sqlite3_prepare_v3(db_->conn, "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &begin_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v3(db_->conn, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v3(db_->conn, "PRAGMA main.schema_version", -1, SQLITE_PREPARE_PERSISTENT, &schema_version_,
                               nullptr) != SQLITE_OK)
            fail("cannot prepare the digest's transaction");
        for (std::size_t i = 0; i < tables_.size(); ++i) {
            index_.emplace(tables_[i], i);
            internal_.push_back(tables_[i].starts_with("sqlite_"));
        }
        call_touched_.tables.assign(tables_.size(), false);
        input_touched_.tables.assign(tables_.size(), false);
        for (const auto& t : tables_) {
            std::string q = "SELECT * FROM \"" + t + "\"";
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(db_->conn, q.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                fail("cannot read table " + t);
            selects_.push_back(s);
        }
    }

    // Every table, under one read transaction, so that the file is locked once.
    Digest digest() {
        Digest d;
        d.tables.resize(selects_.size());
        rehash(d, nullptr);
        return d;
    }

    // `d` with the tables that `touched` marks hashed again, and the
    // SQLite tables of the file (which no row hook reports), the schema
    // among them; every table when `touched` is null or marks a table that
    // was not there at start-up.
    Digest digest_of(const Digest& d, const Touched& touched) {
        Digest out = d;
        rehash(out, touched.other ? nullptr : &touched.tables);
        return out;
    }

    VT_HARNESS void rehash(Digest& d, const std::vector<bool>* which) {
        if (sqlite3_step(begin_) != SQLITE_DONE) fail(std::string("cannot begin the digest: ") + sqlite3_errmsg(db_->conn));
        sqlite3_reset(begin_);
        for (std::size_t i = 0; i < selects_.size(); ++i) {
            if (which && !(*which)[i] && !internal_[i]) continue;
            if (i == 0) {  // the schema
                if (sqlite3_step(schema_version_) != SQLITE_ROW)
                    fail(std::string("cannot read the schema cookie: ") + sqlite3_errmsg(db_->conn));
                const sqlite3_int64 cookie = sqlite3_column_int64(schema_version_, 0);
                sqlite3_reset(schema_version_);
                if (which && cookie == d.schema_version) continue;
                d.schema_version = cookie;
            }
            sqlite3_stmt* st = selects_[i];
            std::uint64_t h = 0xcbf29ce484222325ULL;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const int n = sqlite3_column_count(st);
                for (int c = 0; c < n; ++c) {
                    const unsigned char type = static_cast<unsigned char>(sqlite3_column_type(st, c));
                    mix(h, &type, 1);
                    if (type == SQLITE_INTEGER) {
                        const sqlite3_int64 v = sqlite3_column_int64(st, c);
                        mix(h, &v, sizeof v);
                    } else if (type == SQLITE_FLOAT) {
                        const double v = sqlite3_column_double(st, c);
                        mix(h, &v, sizeof v);
                    } else if (type != SQLITE_NULL) {
                        const void* p = type == SQLITE_BLOB ? sqlite3_column_blob(st, c) : sqlite3_column_text(st, c);
                        const int len = sqlite3_column_bytes(st, c);
                        mix(h, &len, sizeof len);
                        if (len > 0) mix(h, p, static_cast<std::size_t>(len));
                    }
                }
                static constexpr unsigned char kRowEnd = 0xFF;
                mix(h, &kRowEnd, 1);
            }
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) fail("cannot read table " + tables_[i] + ": " + sqlite3_errmsg(db_->conn));
            d.tables[i] = h;
        }
        if (sqlite3_step(commit_) != SQLITE_DONE) fail(std::string("cannot end the digest: ") + sqlite3_errmsg(db_->conn));
        sqlite3_reset(commit_);
    }

    // The row hook: every row that a statement is about to insert, change
    // or delete marks its table (rows of a transaction rolled back after
    // included), in the call's set and in the input's.
    static void on_row(void* self, sqlite3*, int, const char* db, const char* table, sqlite3_int64, sqlite3_int64) {
        auto& s = *static_cast<Studio*>(self);
        if (std::strcmp(db, "main") != 0) return;
        const auto it = s.index_.find(std::string_view(table));
        if (it == s.index_.end()) {
            s.call_touched_.other = s.input_touched_.other = true;
        } else {
            s.call_touched_.tables[it->second] = true;
            s.input_touched_.tables[it->second] = true;
        }
    }

    std::string changed_tables(const Digest& a, const Digest& b) const {
        std::string out;
        for (std::size_t i = 0; i < tables_.size(); ++i)
            if (a.tables[i] != b.tables[i]) out += (out.empty() ? "" : ", ") + tables_[i];
        return out;
    }

    // The seed back: the tables that moved filled again from the attached
    // copy, or the whole file written back when that cannot be done.
    void restore() {
        const Digest now = digest_of(seed_digest_, input_touched_);
        std::vector<std::size_t> moved;
        for (std::size_t i = 0; i < tables_.size(); ++i)
            if (now.tables[i] != seed_digest_.tables[i]) moved.push_back(i);
        if (moved.empty()) return;
        if (!refill(moved)) {
            ++whole_copies_;
            copy_db(copy_, db_->conn);
            // (The copy moves the schema cookie.)
            const Digest copied = digest();
            if (copied != seed_digest_)
                fail("writing the whole seed back did not give the seed (" + changed_tables(copied, seed_digest_) + ")");
            seed_digest_ = copied;
        }
        if (++restores_ % 4096 == 0 && digest() != seed_digest_)
            fail("writing the seed back did not give the seed (" + changed_tables(digest(), seed_digest_) + ")");
    }

    // Fills the moved tables again from the seed in one transaction, then
    // checks their digests; false (and nothing changed) when a statement
    // fails, a table cannot be filled this way (the schema itself) or a
    // digest differs after.
    bool refill(const std::vector<std::size_t>& moved) {
        std::vector<bool> is_moved(tables_.size(), false);
        for (std::size_t i : moved) {
            if (!refills_[i].insert) return false;
            is_moved[i] = true;
        }
        auto step = [](sqlite3_stmt* st) {
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            return rc == SQLITE_DONE;
        };
        call_touched_.clear();
        bool ok = step(begin_);
        // Rows the input added go first, the tables that refer to others
        // before those they refer to; then the rows it removed and the
        // rows it changed come back, the referred-to tables first.
        for (auto it = order_.rbegin(); ok && it != order_.rend(); ++it)
            if (is_moved[*it]) ok = step(refills_[*it].remove);
        for (auto it = order_.begin(); ok && it != order_.end(); ++it)
            if (is_moved[*it]) ok = step(refills_[*it].insert) && (!refills_[*it].update || step(refills_[*it].update));
        if (!ok || !step(commit_)) {
            if (!sqlite3_get_autocommit(db_->conn)) step(rollback_);
            return false;
        }
        for (std::size_t i : moved) call_touched_.tables[i] = true;
        return digest_of(seed_digest_, call_touched_) == seed_digest_;
    }

    // The copy of the seed attached as `seed`, and for each table of the
    // file the three statements that bring it back: rows by rowid (an
    // INTEGER PRIMARY KEY is the rowid itself), every column written.
    void attach_seed() {
        exec(db_->conn, "ATTACH DATABASE ':memory:' AS seed");
        copy_db(copy_, db_->conn, "seed");
        if (sqlite3_prepare_v3(db_->conn, "ROLLBACK", -1, SQLITE_PREPARE_PERSISTENT, &rollback_, nullptr) != SQLITE_OK)
            fail("cannot prepare the rollback");

        refills_.resize(tables_.size());
        std::vector<std::vector<std::size_t>> parents(tables_.size());
        for (std::size_t i = 1; i < tables_.size(); ++i) {  // 0 is the schema: never filled this way
            const std::string q = "\"" + tables_[i] + "\"";
            std::vector<std::string> columns;
            std::string key;  // the INTEGER PRIMARY KEY, when there is one
            int key_columns = 0;
            for (const auto& row : rows("SELECT name, type, pk FROM pragma_table_info(?1)", tables_[i])) {
                if (row[2] != "0") {
                    ++key_columns;
                    if (upper(row[1]) == "INTEGER") key = row[0];
                }
                columns.push_back(row[0]);
            }
            if (key_columns != 1) key.clear();
            std::string list, from_seed, set, differs;
            for (const auto& c : columns) {
                if (c == key) continue;
                const std::string cq = "\"" + c + "\"";
                list += ", " + cq;
                from_seed += ", s." + cq;
                set += (set.empty() ? "" : ", ") + cq + " = s." + cq;
                differs += (differs.empty() ? "" : " OR ") + std::string("m.") + cq + " IS NOT s." + cq;
            }
            Refill& r = refills_[i];
            r.remove = prepare("DELETE FROM main." + q + " WHERE rowid NOT IN (SELECT rowid FROM seed." + q + ")");
            r.insert = prepare("INSERT INTO main." + q + " (rowid" + list + ") SELECT s.rowid" + from_seed + " FROM seed." + q +
                               " AS s WHERE s.rowid NOT IN (SELECT rowid FROM main." + q + ")");
            if (!set.empty())
                r.update = prepare("UPDATE main." + q + " AS m SET " + set + " FROM seed." + q +
                                   " AS s WHERE s.rowid = m.rowid AND (" + differs + ")");
            if (!r.remove || !r.insert || (!set.empty() && !r.update)) {
                for (auto* p : {r.remove, r.insert, r.update}) sqlite3_finalize(p);
                r = Refill{};  // this table is only ever written back whole
                std::fprintf(stderr, "fuzz: note: table %s is written back whole\n", tables_[i].c_str());
                continue;
            }
            for (const auto& row : rows("SELECT DISTINCT \"table\" FROM pragma_foreign_key_list(?1)", tables_[i]))
                for (std::size_t k = 1; k < tables_.size(); ++k)
                    if (k != i && tables_[k] == row[0]) parents[i].push_back(k);
        }
        // The tables with the ones they refer to first.
        std::vector<int> state(tables_.size(), 0);  // 0 new, 1 on the way, 2 placed
        auto place = [&](auto&& self, std::size_t i) -> void {
            if (state[i] == 2) return;
            if (state[i] == 1) fail("the tables refer to each other in a circle: " + tables_[i]);
            state[i] = 1;
            for (std::size_t p : parents[i]) self(self, p);
            state[i] = 2;
            order_.push_back(i);
        };
        for (std::size_t i = 1; i < tables_.size(); ++i) place(place, i);
    }

    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db_->conn, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "fuzz: note: %s: %s\n", sql.c_str(), sqlite3_errmsg(db_->conn));
            sqlite3_finalize(st);
            return nullptr;
        }
        return st;
    }

    // The text of every row of a query with one text parameter.
    std::vector<std::vector<std::string>> rows(const char* sql, const std::string& arg) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_->conn, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(std::string("cannot run ") + sql + ": " + sqlite3_errmsg(db_->conn));
        sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* t = sqlite3_column_text(st, c);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }

    static std::string upper(std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    // What says that the connection may have written: its count of changed
    // rows, and the main file's data version (which DDL moves too).
    struct Mark {
        sqlite3_int64 changes = 0;
        unsigned version = 0;
        bool operator==(const Mark&) const = default;
    };
    Mark mark() {
        Mark m{sqlite3_total_changes64(db_->conn), 0};
        if (sqlite3_file_control(db_->conn, "main", SQLITE_FCNTL_DATA_VERSION, &m.version) != SQLITE_OK)
            fail("cannot read the data version");
        return m;
    }

    static const std::set<std::string>& known_codes() {
        static const std::set<std::string> codes = [] {
            std::set<std::string> s;
            for (const char* c : vt::crm::all_codes()) s.insert(c);
            for (int k = 0; k <= static_cast<int>(vt::store::StoreErrorKind::SchemaTooNew); ++k)
                s.insert(vt::store::store_error_code(vt::store::StoreError{static_cast<vt::store::StoreErrorKind>(k)}));
            s.insert("db/unavailable");
            return s;
        }();
        return codes;
    }

    // Checks one call against both rules; true when a write succeeded.
    bool check_call(const std::string& name, const json& args, const Digest& before) {
        const Kind kind = kind_of(name);
        const Mark marked = mark();
        call_touched_.clear();
        auto r = call(name, args);
        const bool quiet = mark() == marked;  // no row can have changed
        auto where = [&] {
            std::string a = args.dump(-1, ' ', false, json::error_handler_t::replace);
            if (a.size() > 400) a = a.substr(0, 400) + "...";
            return "`" + name + "` " + a;
        };
        if (r) {
            if (kind == Kind::Unknown) fail(where() + ": a name outside the 72 was answered");
            // Written out into one buffer kept from call to call, and read
            // back against the answer itself, value by value.
            if (const std::string* written = vt::wire::json_text_of(*r)) {
                // Already text, as the page gets it: read without a document.
                WrittenText check;
                if (!json::sax_parse(*written, &check))
                    fail(where() + ": the answer's text does not read back the same: " + written->substr(0, 400));
            } else {
                std::string& text = answer_text_;
                text.clear();
                try {
                    nlohmann::detail::serializer<json> out(nlohmann::detail::output_adapter<char, std::string>(text), ' ',
                                                           json::error_handler_t::strict);
                    out.dump(*r, false, false, 0);
                } catch (const json::exception& e) {
                    fail(where() + ": the answer does not write out as JSON: " + e.what());
                }
                ReadBack back(*r);
                if (!json::sax_parse(text, &back) || !back.whole())
                    fail(where() + ": the answer does not read back the same: " + text.substr(0, 400));
            }
            if (kind == Kind::Write) return !quiet;
        } else {
            const vt::AppError& e = r.error();
            if (!known_codes().contains(e.code)) fail(where() + ": unknown error code " + e.code + " (" + e.message + ")");
            if (e.message.empty() || !valid_utf8(e.message))
                fail(where() + ": error " + e.code + " with an empty or invalid UTF-8 message");
            if (kind == Kind::Unknown ? e.code != vt::crm::code::kUnknownCommand || e.message != unknown_message(name)
                                      : e.code == vt::crm::code::kUnknownCommand)
                fail(where() + ": answered " + e.code + " (" + e.message + ")");
            // VT_FUZZ_SHOW_DB_ERRORS set: the first store error of each name.
            static const bool show_db_errors = std::getenv("VT_FUZZ_SHOW_DB_ERRORS") != nullptr;
            if (show_db_errors && e.code.starts_with("db/")) {
                static std::set<std::string> shown;
                if (shown.insert(name + " " + e.code).second)
                    std::fprintf(stderr, "fuzz: note: %s answered %s (%s)\n", where().c_str(), e.code.c_str(), e.message.c_str());
            }
        }
        if (quiet && ++quiet_calls_ % 64 != 0) return false;
        // The tables the call wrote rows of; every table for the quiet
        // calls checked and for one call in 64 of the others.
        const Digest after = quiet || ++partial_checks_ % 64 == 0 ? digest() : digest_of(before, call_touched_);
        if (after != before)
            fail(where() + (r ? ": a read changed " : ": a failed call changed ") + changed_tables(before, after) + " (" +
                 (r ? std::string("answer ") + r->dump().substr(0, 200) : r.error().code + " " + r.error().message) + ")");
        return false;
    }

    std::filesystem::path folder_;
    std::unique_ptr<vt::store::Db> db_;
    sqlite3* copy_ = nullptr;
    std::vector<std::string> tables_;
    std::vector<sqlite3_stmt*> selects_;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* schema_version_ = nullptr;
    Digest seed_digest_;
    // The statements that fill one table again from the seed; none for a
    // table that is only ever written back whole.
    struct Refill {
        sqlite3_stmt* remove = nullptr;
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* update = nullptr;  // none for a table of its key alone
    };
    std::vector<Refill> refills_;
    std::vector<std::size_t> order_;  // the tables, each after those it refers to
    sqlite3_stmt* rollback_ = nullptr;
    std::uint64_t restores_ = 0;
    std::uint64_t whole_copies_ = 0;
    std::uint64_t quiet_calls_ = 0;
    std::uint64_t partial_checks_ = 0;
    std::unordered_map<std::string_view, std::size_t> index_;  // views of tables_
    std::vector<bool> internal_;  // SQLite's own tables, the schema among them: always hashed
    Touched call_touched_;
    Touched input_touched_;
    std::string answer_text_;
    std::uint64_t quiet_inputs_ = 0;
    bool trace_ = std::getenv("VT_FUZZ_TRACE") != nullptr;
};

Studio& studio() {
    static Studio* s = [] {
        auto* p = new Studio();
        p->check_every_name();
        std::atexit([] { delete &studio(); });
        return p;
    }();
    return *s;
}

// The calls of one input; see the top of the file.
std::vector<std::pair<std::string, json>> parse_calls(std::string_view in) {
    std::vector<std::pair<std::string, json>> calls;
    while (!in.empty() && calls.size() < kMaxCalls) {
        const std::size_t eol = in.find('\n');
        std::string_view line = in.substr(0, eol);
        in = eol == std::string_view::npos ? std::string_view() : in.substr(eol + 1);
        const std::size_t tab = line.find('\t');
        std::string_view name_text = line.substr(0, tab);
        std::string name;
        if (name_text.starts_with('"')) {
            const json n = json::parse(name_text, nullptr, false);
            if (!n.is_string()) continue;
            name = n.get<std::string>();
        } else {
            if (!valid_utf8(name_text)) continue;
            name = std::string(name_text);
        }
        json args;  // null when no tab
        if (tab != std::string_view::npos) {
            const std::string_view text = line.substr(tab + 1);
            args = json::parse(text, nullptr, false);
            if (args.is_discarded()) {
                if (!valid_utf8(text)) continue;
                args = std::string(text);
            }
        }
        calls.emplace_back(std::move(name), std::move(args));
    }
    return calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Studio& s = studio();
    auto calls = parse_calls(std::string_view(reinterpret_cast<const char*>(data), size));
    if (calls.empty()) return -1;
    s.run(calls);
    return 0;
}

#include "crm/int_text.h"
#include "crm/insights/activity.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "crm/errors.h"
#include "crm/settings/settings.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// Every place held, and the lessons and moved occurrences it is joined with
// in memory (a skip or keep exception is not joined): a booking's lesson
// and stored date against the exception's as SQLite compares two values.
constexpr const char* kPlacesHeld =
    "SELECT member_id, occurrence_date, status, attended_at IS NOT NULL, series_id FROM crm_bookings "
    "WHERE status IN ('booked','no_show')";
constexpr const char* kLessonCapacities = "SELECT id, capacity FROM agenda_series";
constexpr const char* kMovedOccurrences =
    "SELECT series_id, original_date, date, capacity FROM agenda_exceptions WHERE action = 'move'";
// The training entries of the athletes linked to members not archived,
// joined in memory: the athlete's key against the entry's vault, as SQLite
// compares two texts.
constexpr const char* kLinkedAthletes =
    "SELECT id, athlete_key FROM members WHERE archived_at IS NULL AND athlete_key IS NOT NULL";
constexpr const char* kEntries = "SELECT vault_id, doc FROM entries WHERE vault_id IS NOT NULL";
// The start of a document whose reading is not plain. A document that is
// not JSON gives no start rather than failing; an entry without a start
// gives no day that reads and is dropped.
constexpr const char* kStartedAt =
    "SELECT substr(CASE WHEN json_valid(?1) THEN json_extract(?1, '$.startedAt') END, 1, 10)";
// The visits in member, time and id order, read from the index on member,
// time and direction alone. It gives the visits of one member at one stored
// time entries first; when such a group holds both directions, the walk
// below reads the group again in id order. The direction is 'in' or 'out'
// (the table's check).
constexpr const char* kVisits =
    "SELECT member_id, at, direction = 'in' FROM crm_visits ORDER BY member_id, at, direction, id";
// The visits of a range of days, paired as kVisits pairs them: an entry and
// its exit share a day, so nothing outside the range comes between them.
// When every stored time is in the range, the whole table is read instead:
// walking the index without a filter is the cheaper plan.
constexpr const char* kVisitsAllBetween =
    "SELECT (SELECT min(at) FROM crm_visits) >= ?1 AND (SELECT max(at) FROM crm_visits) < ?2";
constexpr const char* kVisitsBetween =
    "SELECT member_id, at, direction = 'in' FROM crm_visits WHERE at >= ?1 AND at < ?2 "
    "ORDER BY member_id, at, direction, id";
constexpr const char* kVisitsAtOneTime =
    "SELECT direction = 'in' FROM crm_visits WHERE member_id = ?1 AND at = ?2 ORDER BY id";

// Visit times are compared as text with day bounds: a time whose first ten
// characters read as a day sorts against "YYYY-MM-DD" as that day does.
constexpr const char* kVisitDaysBetween =
    "SELECT member_id, at FROM crm_visits WHERE direction = 'in' AND at >= ?1 AND at < ?2 ORDER BY member_id";
constexpr const char* kLatestVisitBefore =
    "SELECT substr(at, 1, 10) FROM crm_visits WHERE member_id = ?1 AND at < ?2 AND direction = 'in' ORDER BY at DESC";

// The text a visit time is compared with to find the days from `day` on:
// below every stored day it bounds nothing, above every one it bounds all.
std::string day_bound(std::int64_t day) {
    static const std::int64_t kFirst = *days_from_civil_checked(1, 1, 1);
    static const std::int64_t kLast = *days_from_civil_checked(9999, 12, 31);
    if (day < kFirst) return {};
    if (day > kLast) return "~";
    return format_day(day);
}

std::string_view text_at(const Stmt& st, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
    if (!p) return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), col))};
}

// One column of the current row, read through its value: the storage class
// and the readings are those of the column calls, for one call into the
// statement instead of one each (the loaders below read hundreds of
// thousands of rows). Valid until the next step; the connection is used by
// one thread at a time, under the database lock.
class Column {
public:
    Column(const Stmt& st, int col) : v_(sqlite3_column_value(st.raw(), col)) {}
    int type() const { return sqlite3_value_type(v_); }
    std::int64_t integer() const { return sqlite3_value_int64(v_); }
    double real() const { return sqlite3_value_double(v_); }
    std::string_view text() const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v_));
        if (!p) return {};
        return {p, static_cast<std::size_t>(sqlite3_value_bytes(v_))};
    }

private:
    sqlite3_value* v_;
};

// Runs a prepared statement to its end, calling on_row for each row.
template <class F>
CmdResult<void> each_row(Stmt& st, F&& on_row) {
    for (;;) {
        auto row = st.step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
        on_row();
    }
}

// The day of a date text, remembering the last one: rows in member and time
// order repeat their day.
class DayCache {
public:
    std::optional<std::int64_t> day_of(std::string_view text) {
        if (!filled_ || text != std::string_view(last_, size_)) {
            size_ = std::min(text.size(), sizeof last_);
            std::memcpy(last_, text.data(), size_);
            filled_ = text.size() <= sizeof last_;
            day_ = parse_date_text(text);
        }
        return day_;
    }

private:
    char last_[10] = {};
    std::size_t size_ = 0;
    bool filled_ = false;
    std::optional<std::int64_t> day_;
};

// A part of a visit time as parse_setting_int reads it, without its copy for
// the plain digits of a clock.
std::optional<std::int64_t> time_part(std::string_view part) {
    if (part.empty() || part.size() > 18) return parse_setting_int(part);
    std::int64_t v = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return parse_setting_int(part);
        v = v * 10 + (c - '0');
    }
    return v;
}

// A strict reader of RFC 8259 JSON that only says whether a text is plain
// JSON: anything it does not take (escapes in keys, deep nesting, a NUL, a
// form some SQLite versions read differently) makes the caller ask SQLite.
class PlainJson {
public:
    explicit PlainJson(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The top-level object: true when it is plain, with `started` the raw
    // text of its first "startedAt" string (none when absent or not a
    // plain string).
    bool object(std::optional<std::string_view>& started, bool& started_other) {
        space();
        if (!eat('{')) return false;
        space();
        if (eat('}')) return at_end();
        for (;;) {
            std::string_view key;
            bool escaped = false;
            if (!string(key, escaped) || escaped) return false;
            space();
            if (!eat(':')) return false;
            space();
            const bool first_start = key == "startedAt" && !started && !started_other;
            if (first_start && p_ < end_ && *p_ == '"') {
                std::string_view text;
                bool text_escaped = false;
                if (!string(text, text_escaped)) return false;
                if (text_escaped) started_other = true;
                else started = text;
            } else {
                if (first_start) started_other = true;
                if (!value(1)) return false;
            }
            space();
            if (eat('}')) return at_end();
            if (!eat(',')) return false;
            space();
        }
    }

private:
    static constexpr int kMaxDepth = 32;
    // The bytes a string holds as they are: neither a quote, a backslash nor
    // a control character.
    static constexpr std::array<bool, 256> kPlainByte = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 256; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
        return t;
    }();

    bool at_end() {
        space();
        return p_ == end_;
    }
    void space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool eat(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool string(std::string_view& out, bool& escaped) {
        if (!eat('"')) return false;
        const char* start = p_;
        for (;;) {
            // Walked with a local pointer: a byte read may alias the member,
            // which would be stored and read again at every step.
            const char* p = p_;
            while (p != end_ && kPlainByte[static_cast<unsigned char>(*p)]) ++p;
            p_ = p;
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c == '\\') {
                escaped = true;
                if (++p_ == end_) return false;
                const char e = *p_;
                if (e == 'u') {
                    if (end_ - p_ < 5) return false;
                    for (int i = 1; i <= 4; ++i)
                        if (!hex(p_[i])) return false;
                    p_ += 4;
                } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                           e != 't') {
                    return false;
                }
            }
            ++p_;
        }
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
    }

    bool number() {
        eat('-');
        if (p_ == end_ || !digit(*p_)) return false;
        if (*p_ == '0') ++p_;
        else
            while (p_ < end_ && digit(*p_)) ++p_;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        return true;
    }

    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    bool value(int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '"': {
                std::string_view text;
                bool escaped = false;
                return string(text, escaped);
            }
            case '{':
            case '[': return container(depth);
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }

    bool container(int depth) {
        if (depth >= kMaxDepth) return false;
        const char close = *p_ == '{' ? '}' : ']';
        ++p_;
        space();
        if (eat(close)) return true;
        for (;;) {
            if (close == '}') {
                std::string_view key;
                bool escaped = false;
                if (!string(key, escaped)) return false;
                space();
                if (!eat(':')) return false;
                space();
            }
            if (!value(depth + 1)) return false;
            space();
            if (eat(close)) return true;
            if (!eat(',')) return false;
            space();
        }
    }

    const char* p_;
    const char* end_;
};

// The fill of one occurrence while the bookings are read.
struct FillGroup {
    std::int64_t series = 0;
    int date_type = 0;
    std::string date;  // the stored occurrence date
    std::optional<std::int64_t> day;
    std::int64_t booked = 0;
    std::int64_t capacity = 0;
};

// A stored value as SQLite tells two values apart: its storage class, then
// its bytes (the number's for an integer or a real).
void value_key(const Column& c, std::string& out) {
    const int type = c.type();
    out.push_back(static_cast<char>(type));
    if (type == SQLITE_INTEGER) {
        const std::int64_t v = c.integer();
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    } else if (type == SQLITE_FLOAT) {
        const double v = c.real();
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    } else if (type != SQLITE_NULL) {
        const std::string_view text = c.text();
        out.append(std::to_string(text.size())).push_back(':');
        out.append(text);
    }
}
void value_key(const Stmt& st, int col, std::string& out) { value_key(Column(st, col), out); }

// A stored number as SQLite's COALESCE(...) reads it back as an integer;
// none for NULL.
std::optional<std::int64_t> opt_int(const Stmt& st, int col) {
    if (st.column_is_null(col)) return std::nullopt;
    return st.column_int(col);
}

struct Moved {
    std::optional<std::string> date;  // the new day's text, none when NULL
    std::optional<std::int64_t> capacity;
};

// Reads the places held; `since` is the day attendance from check-ins was
// switched on (none while it is off). Either output may be left out.
CmdResult<void> read_lessons(sqlite3* conn, std::int64_t today, std::optional<std::int64_t> since,
                             const OnPlace* on_place, std::vector<LessonFill>* fills) {
    // The lessons by id, with their capacity.
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> capacity_of;
    {
        auto st = Stmt::prepare(conn, kLessonCapacities);
        if (!st) return std::unexpected(std::move(st.error()));
        auto done = each_row(*st, [&] { capacity_of.emplace(st->column_int(0), opt_int(*st, 1)); });
        if (!done) return std::unexpected(std::move(done.error()));
    }
    // The moved occurrences by lesson and original date (one each), and the
    // lessons stored as integers that have any: a booking of another lesson
    // needs no key to know it has no move.
    std::unordered_map<std::string, Moved> moved;
    std::unordered_set<std::int64_t> moved_lessons;
    bool moved_other = false;  // a move whose lesson is not stored as an integer
    std::string key;
    {
        auto st = Stmt::prepare(conn, kMovedOccurrences);
        if (!st) return std::unexpected(std::move(st.error()));
        auto done = each_row(*st, [&] {
            if (const Column series(*st, 0); series.type() == SQLITE_INTEGER) moved_lessons.insert(series.integer());
            else moved_other = true;
            key.clear();
            value_key(*st, 0, key);
            value_key(*st, 1, key);
            std::optional<std::string> date;
            if (!st->column_is_null(2)) date = std::string(text_at(*st, 2));
            moved.emplace(key, Moved{std::move(date), opt_int(*st, 3)});
        });
        if (!done) return std::unexpected(std::move(done.error()));
    }

    auto st = Stmt::prepare(conn, kPlacesHeld);
    if (!st) return std::unexpected(std::move(st.error()));
    std::vector<FillGroup> groups;
    std::unordered_map<std::string, std::size_t> group_of;
    auto done = each_row(*st, [&] {
        // Storage classes first: reading a blob as text converts it.
        const Column series_col(*st, 4);
        const Column date_col(*st, 1);
        const int series_type = series_col.type();
        const int date_type = date_col.type();
        const Moved* move = nullptr;
        if (series_type == SQLITE_INTEGER ? moved_lessons.contains(series_col.integer()) : moved_other) {
            key.clear();
            value_key(series_col, key);
            value_key(date_col, key);
            if (auto it = moved.find(key); it != moved.end()) move = &it->second;
        }
        const std::string_view when = move && move->date ? std::string_view(*move->date) : date_col.text();
        const auto day = parse_date_text(when);
        if (on_place && day) {
            const std::string_view status = Column(*st, 2).text();
            const bool attended = Column(*st, 3).integer() != 0;
            bool missed = status == "no_show";
            if (!missed && status == "booked" && !attended && *day < today && since && *day >= *since) missed = true;
            (*on_place)(BookedLesson{Column(*st, 0).integer(), *day, missed});
        }
        if (!fills || series_type != SQLITE_INTEGER) return;
        const std::int64_t series = series_col.integer();
        auto lesson = capacity_of.find(series);
        if (lesson == capacity_of.end()) return;  // no lesson: no fill
        // Grouped as SQLite groups the lesson and the stored date.
        const std::string_view date = date_col.text();
        key.assign(reinterpret_cast<const char*>(&series), sizeof series);
        key.push_back(static_cast<char>(date_type));
        key.append(date);
        auto [it, added] = group_of.try_emplace(key, groups.size());
        if (added) {
            const std::optional<std::int64_t> capacity = move && move->capacity ? move->capacity : lesson->second;
            groups.push_back(FillGroup{series, date_type, std::string(date), day, 0, capacity.value_or(0)});
        }
        ++groups[it->second].booked;
    });
    if (!done) return std::unexpected(std::move(done.error()));
    if (!fills) return {};
    std::sort(groups.begin(), groups.end(), [](const FillGroup& a, const FillGroup& b) {
        if (a.series != b.series) return a.series < b.series;
        if (a.date_type != b.date_type) return a.date_type == SQLITE_TEXT;  // text sorts before a blob
        return a.date < b.date;
    });
    for (const auto& g : groups)
        if (g.day) fills->push_back(LessonFill{*g.day, g.booked, g.capacity});
    return {};
}

// The day attendance from check-ins started, while it is on.
CmdResult<std::optional<std::int64_t>> attendance_since(sqlite3* conn) {
    auto settings = load_crm_settings(conn);
    if (!settings) return std::unexpected(std::move(settings.error()));
    std::optional<std::int64_t> since;
    if (settings->checkin_attendance_enabled) {
        auto text = get_setting(conn, setting_key::kCheckinAttendanceSince);
        if (!text) return std::unexpected(std::move(text.error()));
        if (*text) since = parse_date_text(**text);
    }
    return since;
}

// Binds a stored text or blob again as what it was.
int bind_bytes(sqlite3_stmt* st, int index, int type, const std::string& bytes) {
    return type == SQLITE_BLOB ? sqlite3_bind_blob64(st, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT)
                               : sqlite3_bind_text64(st, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Pairs visits into stays. Rows come in member, time and direction order;
// the rows of one member at one stored time are held back and taken in id
// order, so the stays are those of member, time and id order.
class StayWalk {
public:
    StayWalk(sqlite3* conn, const OnStay& on_stay) : conn_(conn), on_stay_(on_stay) {}

    CmdResult<void> row(const Stmt& st) {
        // The member as stored: an integer unless the row breaks its
        // reference.
        const Column member_col(st, 0);
        const int member_type = member_col.type();
        const std::int64_t member = member_col.integer();
        const double member_real = member_type == SQLITE_FLOAT ? member_col.real() : 0;
        const std::string_view member_text =
            member_type == SQLITE_TEXT || member_type == SQLITE_BLOB ? member_col.text() : std::string_view{};
        const Column at_col(st, 1);
        const int at_type = at_col.type();
        const std::string_view at = at_col.text();
        if (!group_.empty() && (member_type != member_type_ || member != member_ || member_real != member_real_ ||
                                member_text != member_text_ || at_type != at_type_ || at != at_))
            if (auto r = flush(); !r) return r;
        if (group_.empty()) {
            member_type_ = member_type;
            member_ = member;
            member_real_ = member_real;
            member_text_.assign(member_text);
            at_type_ = at_type;
            at_.assign(at);
        }
        group_.push_back(st.column_int(2) != 0);
        return {};
    }

    // After the last row.
    CmdResult<void> finish() {
        if (auto r = flush(); !r) return r;
        if (pending_) on_stay_(*pending_);
        pending_.reset();
        return {};
    }

private:
    struct Open {
        std::int64_t member;
        std::int64_t day;
        std::int64_t second;
    };

    CmdResult<void> flush() {
        if (group_.empty()) return {};
        const bool mixed = std::find(group_.begin(), group_.end(), !group_.front()) != group_.end();
        if (mixed)
            if (auto r = reread_group(); !r) return r;
        for (bool entry : group_) take(entry);
        group_.clear();
        return {};
    }

    // The directions of the held group in id order.
    CmdResult<void> reread_group() {
        auto st = Stmt::prepare(conn_, kVisitsAtOneTime);
        if (!st) return std::unexpected(std::move(st.error()));
        sqlite3_stmt* raw = st->raw();
        int rc = member_type_ == SQLITE_INTEGER ? sqlite3_bind_int64(raw, 1, member_)
                 : member_type_ == SQLITE_FLOAT ? sqlite3_bind_double(raw, 1, member_real_)
                                                : bind_bytes(raw, 1, member_type_, member_text_);
        if (rc == SQLITE_OK) rc = bind_bytes(raw, 2, at_type_, at_);
        if (rc != SQLITE_OK) return std::unexpected(crm_error_from_sql(conn_, rc));
        group_.clear();
        return each_row(*st, [&] { group_.push_back(st->column_int(0) != 0); });
    }

    // One visit of the held member and time.
    void take(bool entry) {
        const std::string_view at = at_;
        if (at.size() < 10) return;
        const auto day = days_.day_of(at.substr(0, 10));
        if (!day) return;
        const auto second = visit_second_of_day(at);
        if (entry) {
            if (pending_) on_stay_(*pending_);
            pending_ = VisitStay{member_, *day, std::nullopt};
            open_.reset();
            if (second) open_ = Open{member_, *day, *second};
            return;
        }
        if (open_ && open_->member == member_ && open_->day == *day && second && *second >= open_->second) {
            std::int64_t diff = 0;
            if (!__builtin_sub_overflow(*second, open_->second, &diff) && !__builtin_add_overflow(diff, 30, &diff))
                pending_->minutes = diff / 60;
        }
        open_.reset();
    }

    sqlite3* conn_;
    const OnStay& on_stay_;
    DayCache days_;
    std::optional<VisitStay> pending_;  // the latest entry, until the next visit tells its minutes
    std::optional<Open> open_;
    std::vector<bool> group_;  // the held visits: entry or exit
    int member_type_ = 0;
    std::int64_t member_ = 0;
    double member_real_ = 0;
    std::string member_text_;
    int at_type_ = 0;
    std::string at_;
};

CmdResult<void> walk_stays(sqlite3* conn, std::optional<std::pair<std::int64_t, std::int64_t>> range,
                           const OnStay& on_stay) {
    if (range) {
        auto all = Stmt::prepare(conn, kVisitsAllBetween);
        if (!all) return std::unexpected(std::move(all.error()));
        all->bind_all(day_bound(range->first), day_bound(range->second + 1));
        auto row = all->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (*row && all->column_int(0) != 0) range.reset();
    }
    auto st = Stmt::prepare(conn, range ? kVisitsBetween : kVisits);
    if (!st) return std::unexpected(std::move(st.error()));
    if (range) st->bind_all(day_bound(range->first), day_bound(range->second + 1));
    StayWalk walk(conn, on_stay);
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return walk.finish();
        if (auto r = walk.row(*st); !r) return r;
    }
}

CmdResult<std::vector<VisitStay>> stays_of(sqlite3* conn, std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    std::vector<VisitStay> out;
    auto done = walk_stays(conn, range, [&](const VisitStay& s) { out.push_back(s); });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

}  // namespace

std::optional<std::int64_t> visit_second_of_day(std::string_view at) {
    // The time as the check-in writes it: HH:MM:SS after the day.
    if (at.size() == 19 && at[13] == ':' && at[16] == ':') {
        auto d = [&](std::size_t i) { return static_cast<unsigned>(at[i] - '0'); };
        bool digits = true;
        for (std::size_t i : {11u, 12u, 14u, 15u, 17u, 18u}) digits = digits && d(i) <= 9;
        if (digits) return (d(11) * 10 + d(12)) * 3600 + (d(14) * 10 + d(15)) * 60 + d(17) * 10 + d(18);
    }
    if (at.size() <= 11) return std::nullopt;
    std::string_view rest = at.substr(11);
    std::string_view parts[3];
    std::size_t n = 0;
    while (n < 2) {
        auto colon = rest.find(':');
        if (colon == std::string_view::npos) break;
        parts[n++] = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    parts[n++] = rest;
    if (n < 2) return std::nullopt;
    auto h = time_part(parts[0]);
    auto m = time_part(parts[1]);
    if (!h || !m) return std::nullopt;
    std::int64_t s = 0;
    if (n == 3) {
        auto sec = time_part(parts[2]);
        if (!sec) return std::nullopt;
        s = *sec;
    }
    std::int64_t out = 0, part = 0;
    if (__builtin_mul_overflow(*h, 3600, &out) || __builtin_mul_overflow(*m, 60, &part) ||
        __builtin_add_overflow(out, part, &out) || __builtin_add_overflow(out, s, &out))
        return std::nullopt;
    return out;
}

std::optional<std::string_view> plain_started_at(std::string_view doc) {
    std::optional<std::string_view> started;
    bool started_other = false;
    if (!PlainJson(doc).object(started, started_other) || started_other) return std::nullopt;
    if (!started) return std::string_view{};
    // substr counts characters: ten bytes are ten characters while they are
    // ASCII.
    const std::string_view ten = started->substr(0, 10);
    for (char c : ten)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    return ten;
}

CmdResult<void> each_lesson_place(sqlite3* conn, std::int64_t today, const OnPlace& on_place,
                                  std::vector<LessonFill>* fills) {
    auto since = attendance_since(conn);
    if (!since) return std::unexpected(std::move(since.error()));
    return read_lessons(conn, today, *since, &on_place, fills);
}

CmdResult<std::vector<BookedLesson>> load_lesson_attendance(sqlite3* conn, std::int64_t today) {
    std::vector<BookedLesson> out;
    auto done = each_lesson_place(conn, today, [&](const BookedLesson& b) { out.push_back(b); });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<std::vector<LessonFill>> monthly_lesson_fill(sqlite3* conn) {
    std::vector<LessonFill> out;
    if (auto r = read_lessons(conn, 0, std::nullopt, nullptr, &out); !r) return std::unexpected(std::move(r.error()));
    return out;
}

CmdResult<void> each_workout(sqlite3* conn, const OnWorkout& on_workout) {
    // The members of each athlete key, by its storage class and bytes.
    std::unordered_map<std::string, std::vector<std::int64_t>> members_of;
    std::string key;
    auto key_of = [&](const Stmt& st, int col) -> const std::string& {
        const Column c(st, col);
        key.assign(1, static_cast<char>(c.type()));
        key.append(c.text());
        return key;
    };
    {
        auto st = Stmt::prepare(conn, kLinkedAthletes);
        if (!st) return std::unexpected(std::move(st.error()));
        auto done = each_row(*st, [&] { members_of[key_of(*st, 1)].push_back(st->column_int(0)); });
        if (!done) return std::unexpected(std::move(done.error()));
    }
    if (members_of.empty()) return {};

    auto entries = Stmt::prepare(conn, kEntries);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::optional<Stmt> slow;  // prepared at the first document that needs it
    for (;;) {
        auto row = entries->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
        auto linked = members_of.find(key_of(*entries, 0));
        if (linked == members_of.end()) continue;
        std::optional<std::int64_t> day;
        std::optional<std::string_view> plain;
        if (const Column doc(*entries, 1); doc.type() == SQLITE_TEXT) plain = plain_started_at(doc.text());
        if (plain) {
            day = parse_date_text(*plain);
        } else {
            if (!slow) {
                auto st = Stmt::prepare(conn, kStartedAt);
                if (!st) return std::unexpected(std::move(st.error()));
                slow.emplace(std::move(*st));
            }
            slow->reset();
            if (int rc = sqlite3_bind_value(slow->raw(), 1, sqlite3_column_value(entries->raw(), 1)); rc != SQLITE_OK)
                return std::unexpected(crm_error_from_sql(conn, rc));
            auto got = slow->step();
            if (!got) return std::unexpected(std::move(got.error()));
            if (*got) day = parse_date_text(text_at(*slow, 0));
        }
        if (!day) continue;
        for (std::int64_t member : linked->second) on_workout(WorkoutDay{member, *day});
    }
}

CmdResult<std::vector<WorkoutDay>> workouts_from_store(sqlite3* conn) {
    std::vector<WorkoutDay> out;
    auto done = each_workout(conn, [&](const WorkoutDay& w) { out.push_back(w); });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<void> each_visit_day_between(sqlite3* conn, std::int64_t from, std::int64_t to, const OnStay& on_visit) {
    if (to < from) return {};
    auto st = Stmt::prepare(conn, kVisitDaysBetween);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(day_bound(from), day_bound(to + 1));
    DayCache days;
    return each_row(*st, [&] {
        const std::string_view at = Column(*st, 1).text();
        if (at.size() < 10) return;
        auto day = days.day_of(at.substr(0, 10));
        if (!day || *day < from || *day > to) return;
        on_visit(VisitStay{st->column_int(0), *day, std::nullopt});
    });
}

CmdResult<std::vector<VisitStay>> visit_days_between(sqlite3* conn, std::int64_t from, std::int64_t to) {
    std::vector<VisitStay> out;
    auto done = each_visit_day_between(conn, from, to, [&](const VisitStay& v) { out.push_back(v); });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<std::optional<std::int64_t>> latest_visit_day_before(sqlite3* conn, std::int64_t member,
                                                               std::int64_t before) {
    auto st = Stmt::prepare(conn, kLatestVisitBefore);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(member, day_bound(before));
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return std::optional<std::int64_t>{};
        if (auto day = parse_date_text(text_at(*st, 0)); day && *day < before) return day;
    }
}

CmdResult<std::vector<VisitStay>> activity_from_visits(sqlite3* conn) { return stays_of(conn, std::nullopt); }

CmdResult<std::vector<VisitStay>> activity_from_visits_between(sqlite3* conn, std::int64_t from, std::int64_t to) {
    if (to < from) return std::vector<VisitStay>{};
    return stays_of(conn, std::pair{from, to});
}

CmdResult<void> each_stay_between(sqlite3* conn, std::int64_t from, std::int64_t to, const OnStay& on_stay) {
    if (to < from) return {};
    return walk_stays(conn, std::pair{from, to}, on_stay);
}

}  // namespace vt::crm

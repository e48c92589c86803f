#include "crm/time.h"

#include <sqlite3.h>

#include "crm/errors.h"

namespace vt::crm {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::int64_t digits(std::string_view s) {
    std::int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void put2(std::string& out, std::int64_t v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

void put_date(std::string& out, std::int64_t day) {
    CivilDate c = civil_from_days(day);
    std::int64_t y = c.year;
    if (y < 0) {
        out.push_back('-');
        y = -y;
    }
    std::string year = std::to_string(y);
    if (year.size() < 4) out.append(4 - year.size(), '0');
    out += year;
    out.push_back('-');
    put2(out, c.month);
    out.push_back('-');
    put2(out, c.day);
}

}  // namespace

std::optional<std::int64_t> days_from_civil_checked(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int64_t len = (month == 2 && is_leap(year)) ? 29 : kLen[month - 1];
    if (day > len) return std::nullopt;
    std::int64_t y = month <= 2 ? year - 1 : year;
    std::int64_t era = y / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = month > 2 ? month - 3 : month + 9;
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<std::int64_t> parse_date_text(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!is_digit(t[i])) return std::nullopt;
    return days_from_civil_checked(digits(t.substr(0, 4)), digits(t.substr(5, 2)), digits(t.substr(8, 2)));
}

CivilDate civil_from_days(std::int64_t day) {
    std::int64_t z = day + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {y, static_cast<unsigned>(m), static_cast<unsigned>(d)};
}

std::string format_day(std::int64_t day) {
    std::string out;
    out.reserve(10);
    put_date(out, day);
    return out;
}

std::string format_epoch_seconds(std::int64_t seconds) {
    std::int64_t day = floor_div(seconds, 86400);
    std::int64_t tod = seconds - day * 86400;
    std::string out;
    out.reserve(20);
    put_date(out, day);
    out.push_back('T');
    put2(out, tod / 3600);
    out.push_back(':');
    put2(out, (tod % 3600) / 60);
    out.push_back(':');
    put2(out, tod % 60);
    out.push_back('Z');
    return out;
}

CmdResult<std::int64_t> parse_timestamp_arg(std::string_view text, std::size_t start, std::size_t end) {
    if (start >= end || end > text.size()) return std::unexpected(err_invalid_input(kVisitTimeError));
    for (std::size_t i = start; i < end; ++i)
        if (!is_digit(text[i])) return std::unexpected(err_invalid_input(kVisitTimeError));
    return digits(text.substr(start, end - start));
}

CmdResult<std::pair<std::int64_t, std::int64_t>> parse_visit_time(std::string_view t) {
    auto bad = [] { return std::unexpected(err_invalid_input(kVisitTimeError)); };
    if (t.size() != 19 || t[10] != 'T' || t[13] != ':' || t[16] != ':') return bad();
    auto day = parse_date_text(t.substr(0, 10));
    if (!day) return bad();
    auto h = parse_timestamp_arg(t, 11, 13);
    if (!h) return std::unexpected(h.error());
    auto m = parse_timestamp_arg(t, 14, 16);
    if (!m) return std::unexpected(m.error());
    auto s = parse_timestamp_arg(t, 17, 19);
    if (!s) return std::unexpected(s.error());
    if (*h >= 24 || *m >= 60 || *s >= 60) return bad();
    return std::pair{*day, *h * 3600 + *m * 60 + *s};
}

std::vector<std::string> split_comma_list(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        if (comma > start) out.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

std::int64_t last_insert_rowid(sqlite3* conn) { return sqlite3_last_insert_rowid(conn); }

}  // namespace vt::crm

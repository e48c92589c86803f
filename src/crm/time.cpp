/*
 * Converts between calendar dates, day numbers and epoch seconds with integer arithmetic alone,
 * and reads and writes their texts. The reading side runs from a fixed-layout check through digit
 * values to civil_days, which rejects dates that do not exist. The writing side runs from
 * floor_div through civil_from_days to put_date, which both formatters share. Nothing here keeps
 * state, so the functions may be called in any order. A comma splitter and a wrapper for SQLite's
 * last row id complete the helpers.
 */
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

// C++ division truncates toward zero, which would put moments before 1970 on the wrong day. Here
// -1 / 86400 gives -1, not 0; b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void put2(std::string& out, std::int64_t v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// Years above 9999 are written with all their digits and negative years get a minus sign, so only
// years 0 to 9999 give the ten-byte form.
void put_date(std::string& out, std::int64_t day) {
    CivilDate c = civil_from_days(day);
    std::int64_t y = c.year;
    if (y < 0) {
        out.push_back('-');
        y = -y;
    }
    if (y <= 9999) {
        // Four digits, zeros first.
        const char four[4] = {static_cast<char>('0' + y / 1000), static_cast<char>('0' + y / 100 % 10),
                              static_cast<char>('0' + y / 10 % 10), static_cast<char>('0' + y % 10)};
        out.append(four, 4);
    } else {
        out += std::to_string(y);
    }
    out.push_back('-');
    put2(out, c.month);
    out.push_back('-');
    put2(out, c.day);
}

// days_from_civil_checked, for the readers of this file to inline.
inline std::optional<std::int64_t> civil_days(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The month range must be checked before kLen is indexed with month - 1.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int64_t len = (month == 2 && is_leap(year)) ? 29 : kLen[month - 1];
    if (day > len) return std::nullopt;
    // Years are counted from March, so that a leap day is the last day of its year and shifts no
    // other month. For 2024-02-29, y is 2023, era 5, yoe 23, mp 11, doy 365 and doe 8765, which
    // gives day 19782.
    std::int64_t y = month <= 2 ? year - 1 : year;
    std::int64_t era = y / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = month > 2 ? month - 3 : month + 9;
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> days_from_civil_checked(std::int64_t year, std::int64_t month, std::int64_t day) {
    return civil_days(year, month, day);
}

std::optional<std::int64_t> parse_date_text(std::string_view t) {
    // The length test comes first, so every fixed index below stays inside the text.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    // Each digit's value; any other byte gives more than 9.
    auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(t[i])) - '0'; };
    const unsigned y0 = at(0), y1 = at(1), y2 = at(2), y3 = at(3), m0 = at(5), m1 = at(6), d0 = at(8), d1 = at(9);
    if ((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9) | (d0 > 9) | (d1 > 9)) return std::nullopt;
    return civil_days(y0 * 1000 + y1 * 100 + y2 * 10 + y3, m0 * 10 + m1, d0 * 10 + d1);
}

CivilDate civil_from_days(std::int64_t day) {
    std::int64_t z = day + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    // The subtractions take out the leap days before dividing by 365. For day 19782, doe is 8765,
    // yoe 23, doy 365 and mp 11, which leads back to 29 February 2024.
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
    // With the floored day, the remainder stays within 0 to 86399: second -1 becomes day -1 and
    // 86399, written 1969-12-31T23:59:59Z.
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
    // An empty range is an error here, since digits would read it as 0.
    if (start >= end || end > text.size()) return std::unexpected(err_invalid_input(kVisitTimeError));
    for (std::size_t i = start; i < end; ++i)
        if (!is_digit(text[i])) return std::unexpected(err_invalid_input(kVisitTimeError));
    return digits(text.substr(start, end - start));
}

CmdResult<std::pair<std::int64_t, std::int64_t>> parse_visit_time(std::string_view t) {
    auto bad = [] { return std::unexpected(err_invalid_input(kVisitTimeError)); };
    // Only the separators of the time are checked here; parse_date_text checks the hyphens.
    // "18:05:09" ends as 64800 + 300 + 9 = 65109.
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
    // The end of the text acts as a last comma, and moving start past it ends the loop. "a,,b"
    // gives "a" and "b"; an empty text gives an empty list.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        if (comma > start) out.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// SQLite keeps this value per connection, so read it before another INSERT runs on the same one.
std::int64_t last_insert_rowid(sqlite3* conn) { return sqlite3_last_insert_rowid(conn); }

}  // namespace vt::crm

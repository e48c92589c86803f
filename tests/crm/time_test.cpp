// The CRM's time texts and day arithmetic.
#include <gtest/gtest.h>

#include "crm/dispatch/dates.h"
#include "crm/time.h"

namespace vt::test::crm {
namespace {

// Checks the table in both directions: each text is parsed, and each one that has a day is then
// formatted back to the very same text.
TEST(CrmTime, DateTextsToDayNumbers) {
    struct Case {
        const char* text;
        // Days counted from 1970-01-01 as day 0, so earlier dates are negative; nullopt marks a
        // text that the parser must refuse.
        std::optional<std::int64_t> day;
    };
    // Leap years follow the Gregorian rule: 2000-02-29 is day 11016 and 2000-03-01 is 11017, while
    // 1900-02-29 does not exist. The character ':' comes right after '9' in ASCII and '/' right
    // before '0', so those two cases test both ends of the digit check.
    const Case cases[] = {
        {"1970-01-01", 0},          {"1969-12-31", -1},       {"2000-03-01", 11017},     {"2024-02-29", 19782},
        {"0001-01-01", -719162},    {"9999-12-31", 2932896},  {"2000-02-29", 11016},     {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt}, {"2024-04-31", std::nullopt}, {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt}, {"2024-01-00", std::nullopt}, {"0000-01-01", std::nullopt},
        {"2024-1-05", std::nullopt}, {"2024/01/05", std::nullopt}, {" 2024-01-05", std::nullopt},
        {"10000-01-01", std::nullopt}, {"2026-01-05T00:00", std::nullopt}, {"", std::nullopt},
        {"+024-01-05", std::nullopt}, {"2024-0:-05", std::nullopt}, {"2024-01-/5", std::nullopt},
        {"2\xb024-01-05", std::nullopt}, {"0999-12-31", -354286}, {"0010-05-05", -715751},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(vt::crm::parse_date_text(k.text), k.day) << k.text;
        if (k.day) {
            EXPECT_EQ(vt::crm::format_day(*k.day), k.text);
        }
    }
    // Days all over the years a date text holds read back from their text.
    for (std::int64_t d = -719162; d <= 2932896; d += 997) {
        const std::string text = vt::crm::format_day(d);
        // Early years must keep their leading zeros, as in 0999-12-31. The ASSERT ends the walk at
        // the first wrong width.
        ASSERT_EQ(text.size(), 10u) << d;
        EXPECT_EQ(vt::crm::parse_date_text(text), d) << text;
    }
}

TEST(CrmTime, DateArgumentsNameTheirField) {
    EXPECT_EQ(vt::crm::parse_date_arg("today", "2024-02-29").value_or(-1), 19782);
    auto bad = vt::crm::parse_date_arg("date", "2026-02-30");
    // Must come before error() is read, which needs a result that holds an error.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (AppError{"crm/invalid-date", "data non valida in date: \u00AB2026-02-30\u00BB"}));
    // Without a given date the day comes from the time stamp, up to its last second; a given date
    // wins over it.
    EXPECT_EQ(vt::crm::resolve_today(std::nullopt, "2026-12-14T23:59:59Z").value_or(-1), 20801);
    EXPECT_EQ(vt::crm::resolve_today(std::string("2026-12-15"), "2026-12-14T23:59:59Z").value_or(-1), 20802);
    // A given date that cannot be read is an error and does not fall back to the time stamp.
    EXPECT_EQ(vt::crm::resolve_today(std::string("xyz"), "2026-12-14T23:59:59Z").error().message,
              "data non valida in today: \u00ABxyz\u00BB");
}

TEST(CrmTime, TimeStamps) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Times before 1970 must round down: -1 is the last second of day -1, not a moment of day 0.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},           {86399, "1970-01-01T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},   {1797265777, "2026-12-14T16:29:37Z"},
        {-1, "1969-12-31T23:59:59Z"},          {-86400, "1969-12-31T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto& k : cases) EXPECT_EQ(vt::crm::format_epoch_seconds(k.seconds), k.text) << k.seconds;
}

TEST(CrmTime, VisitTimes) {
    auto ok = vt::crm::parse_visit_time("2024-02-29T23:59:59");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->first, 19782);
    // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day.
    EXPECT_EQ(ok->second, 86399);
    for (const char* bad : {"2024-02-29T24:00:00", "2024-02-29T23:59:60", "2024-02-29 10:00:00", "2024-02-29T10:00",
                            "2024-02-29T10:00:00Z", "2024-02-30T10:00:00", "2024-02-29T1a:00:00", ""}) {
        auto r = vt::crm::parse_visit_time(bad);
        ASSERT_FALSE(r) << bad;
        // An impossible day such as 2024-02-30 gets this same error here, not the crm/invalid-date
        // of parse_date_arg.
        EXPECT_EQ(r.error(), (AppError{"crm/invalid-input", "orario non valido: serve AAAA-MM-GGTHH:MM:SS"})) << bad;
    }
    // The end position is exclusive: characters 14 and 15 are the minutes "05". An empty range, as
    // in the next check, is an error and not zero.
    EXPECT_EQ(vt::crm::parse_timestamp_arg("2024-02-29T18:05:09", 14, 16).value_or(-1), 5);
    EXPECT_FALSE(vt::crm::parse_timestamp_arg("2024-02-29T18:05:09", 3, 3));
}

TEST(CrmTime, CommaLists) {
    using V = std::vector<std::string>;
    // Empty pieces are dropped, but blanks inside a piece stay, as " MO" shows below.
    EXPECT_EQ(vt::crm::split_comma_list("MO,,WE,"), (V{"MO", "WE"}));
    EXPECT_EQ(vt::crm::split_comma_list(""), V{});
    EXPECT_EQ(vt::crm::split_comma_list(" MO,TU"), (V{" MO", "TU"}));
    EXPECT_EQ(vt::crm::split_comma_list(","), V{});
}

}  // namespace
}  // namespace vt::test::crm

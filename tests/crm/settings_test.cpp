// The CRM settings end to end through the crm command, and their stored
// text forms.
#include <gtest/gtest.h>

#include "crm/dispatch/entry.h"
#include "crm/settings/settings.h"
#include "crm_test_util.h"
#include "support/store_support.h"

namespace vt::test::crm {
namespace {

using vt::crm::CrmSettings;
using vt::crm::json;
using Clock = std::chrono::system_clock;

// 2026-05-20T23:30:00Z
Clock::time_point late_evening() { return Clock::time_point(std::chrono::seconds(1779319800)); }

// Collects the day of each backfill call. It is a global because the hook is a plain function
// pointer and has no object to record into.
std::vector<std::int64_t> g_backfilled;
// Stands in for the real backfill: it notes the day and answers success, so saving goes on and the
// tests can count how often and for which day it was asked.
CmdResult<void> record_backfill(sqlite3*, std::int64_t day) {
    g_backfilled.push_back(day);
    return {};
}

// Runs the settings commands against a database file in a directory of its own, with a fixed clock
// and the recording hook in place of the attendance backfill.
class CrmSettingsTest : public ::testing::Test {
protected:
    // The list outlives a single test, so it is emptied here. Without that, the counts in the
    // attendance test would depend on which tests ran before.
    void SetUp() override {
        g_backfilled.clear();
        vt::crm::set_backfill_attendance(&record_backfill);
    }
    // The hook is set outside the fixture and would stay in place for later tests in the same
    // process, so it is taken out again.
    void TearDown() override { vt::crm::set_backfill_attendance(nullptr); }

    CrmInstalled crm_;
    TempDir dir_;
    // Its initializer uses dir_, so it must be declared after it. Members are destroyed in reverse
    // order, which also lets the app go before its directory.
    AppHandle app_ = app_with_db_at(dir_ / "studio.db");

    // The clock is passed in as a function, so a command that needs the current time sees
    // late_evening() and the results do not depend on the day of the run.
    CmdResult<json> run(std::string_view cmd, const json& args) {
        return vt::crm::crm(db_of(app_), cmd, args, [] { return late_evening(); });
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. On a failure
    // a null json comes back, which keeps the caller from reading a missing result.
    json get() {
        auto r = run("crm_settings_get", nullptr);
        EXPECT_TRUE(r);
        return r ? *r : json();
    }
    // The today key is added only when given, so std::nullopt tests the missing key and not a null
    // one. The answer is the settings object as the command returns it.
    json set(const json& settings, std::optional<std::string> today) {
        json args{{"settings", settings}};
        if (today) args["today"] = *today;
        auto r = run("crm_settings_set", args);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? *r : json();
    }
    // Reads the raw text over a second connection, so it sees what was committed to the file and
    // not what the command claims. The key is pasted into the SQL, which suits only plain names
    // like those used here.
    std::string stored(const std::string& key) {
        Conn c(dir_ / "studio.db");
        return c.one("SELECT value FROM crm_settings WHERE key = '" + key + "'");
    }
};

// The object expected whenever nothing usable is stored. The PIN switch is the one that starts on,
// so it tells a real default apart from a plain false.
const json kDefaults = {{"enrollmentFeeCents", 0},
                        {"checkinPinEnabled", true},
                        {"checkinTabletEnabled", false},
                        {"checkinAttendanceEnabled", false},
                        {"checkinPort", 8787}};

TEST_F(CrmSettingsTest, NewDatabaseAndLostKeysReadAsDefaults) {
    EXPECT_EQ(get(), kDefaults);
    // Reading takes no arguments, so whatever is sent in their place must be ignored, even a form
    // that no record would accept.
    for (const char* args : {"null", "{}", "[1,2]", "\"x\""}) EXPECT_EQ(*run("crm_settings_get", json::parse(args)), kDefaults);
    Conn c(dir_ / "studio.db");
    // The schema version lives in the same table as the settings. It is spared so that just the
    // settings are lost, not the mark of the database's version.
    ASSERT_EQ(c.exec("DELETE FROM crm_settings WHERE key <> 'schema_version'"), "");
    EXPECT_EQ(get(), kDefaults);
}

TEST_F(CrmSettingsTest, RoundTripAnswersWhatTheNextReadSees) {
    json wanted = {{"enrollmentFeeCents", 2500},
                   {"checkinPinEnabled", false},
                   {"checkinTabletEnabled", true},
                   {"checkinAttendanceEnabled", false},
                   {"checkinPort", 9443}};
    // Four of the five values differ from their defaults, so a field that was dropped on saving
    // would show up as a default in the answer or in the next read.
    EXPECT_EQ(set(wanted, "2026-05-20"), wanted);
    EXPECT_EQ(get(), wanted);
    // Numbers are stored as decimal text and switches as "0" or "1". The stored keys are in snake
    // case, unlike the camel case of the JSON.
    EXPECT_EQ(stored("enrollment_fee_cents"), "2500");
    EXPECT_EQ(stored("checkin_pin_enabled"), "0");
    EXPECT_EQ(stored("checkin_tablet_enabled"), "1");
    EXPECT_EQ(stored("checkin_port"), "9443");
    // Only the fee given: the other four take their defaults.
    EXPECT_EQ(set({{"enrollmentFeeCents", 10}}, std::nullopt),
              (json{{"enrollmentFeeCents", 10},
                    {"checkinPinEnabled", true},
                    {"checkinTabletEnabled", false},
                    {"checkinAttendanceEnabled", false},
                    {"checkinPort", 8787}}));
    // The array forms.
    auto arr = run("crm_settings_set", json::parse(R"([[20, false], "2026-05-21"])"));
    // The outer array holds the settings and then today. The inner one is itself in array form, in
    // field order: 20 is the fee and false the PIN switch, and the remaining three settings take
    // their defaults.
    ASSERT_TRUE(arr);
    EXPECT_EQ((*arr)["enrollmentFeeCents"], 20);
    EXPECT_EQ((*arr)["checkinPinEnabled"], false);
    // Six elements for five settings: a surplus is refused rather than dropped. With today left
    // out, the outer array has a single element.
    auto too_long = run("crm_settings_set", json::parse(R"([[20, false, false, false, 8787, 1]])"));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message, "argomenti non validi: invalid length 6, expected fewer elements in array");
    // A switch that is missing takes its default, but one that is null is an error.
    auto null_switch = run("crm_settings_set", json::parse(R"({"settings": {"enrollmentFeeCents": 1, "checkinPinEnabled": null}})"));
    ASSERT_FALSE(null_switch);
    EXPECT_EQ(null_switch.error().message, "argomenti non validi: invalid type: null, expected a boolean");
}

TEST_F(CrmSettingsTest, FeeAndPortLimits) {
    struct Case {
        std::int64_t fee;
        std::int64_t port;
        const char* refused;  // nullptr: stored
    };
    // Both ends of the port range belong to it. The last row breaks both rules and expects the
    // message about the fee, so the fee has to be checked before the port.
    const Case cases[] = {
        {0, 1024, nullptr},
        {0, 65535, nullptr},
        {0, 1023, "la porta del tablet va da 1024 a 65535"},
        {0, 65536, "la porta del tablet va da 1024 a 65535"},
        {0, 0, "la porta del tablet va da 1024 a 65535"},
        {-1, 8787, "la quota d'iscrizione non puo' essere negativa"},
        {-1, 0, "la quota d'iscrizione non puo' essere negativa"},
    };
    for (const auto& k : cases) {
        auto r = run("crm_settings_set", json{{"settings", {{"enrollmentFeeCents", k.fee}, {"checkinPort", k.port}}}});
        if (!k.refused) {
            ASSERT_TRUE(r) << k.port;
            EXPECT_EQ((*r)["checkinPort"], k.port);
        } else {
            ASSERT_FALSE(r) << k.fee << " " << k.port;
            EXPECT_EQ(r.error(), (AppError{"crm/invalid-input", k.refused}));
        }
    }
    // This relies on the order of the table: 65535 is the last accepted port and the refused rows
    // follow it, so any write by one of them would have replaced it.
    EXPECT_EQ(stored("checkin_port"), "65535");  // nothing written by the refused ones
}

TEST_F(CrmSettingsTest, AttendanceStartDateFollowsTheSwitch) {
    // Sends just the fee, which is required, and the attendance switch; the other settings fall
    // back to their defaults on each save.
    auto with_attendance = [](bool on) { return json{{"enrollmentFeeCents", 0}, {"checkinAttendanceEnabled", on}}; };
    set(with_attendance(true), "2026-03-04");
    EXPECT_EQ(stored("checkin_attendance_since"), "2026-03-04");
    // 2026-03-04 is day 20516 counted from 1970-01-01: 20454 days up to 2026-01-01, then 31 + 28 +
    // 3. The backfill gets the start date as a day number, while the table keeps it as text.
    EXPECT_EQ(g_backfilled, (std::vector<std::int64_t>{20516}));
    // Still on, a later day: the date stays and nothing is marked again.
    set(with_attendance(true), "2026-03-10");
    EXPECT_EQ(stored("checkin_attendance_since"), "2026-03-04");
    // The backfill belongs to the change from off to on, not to saving with the switch on. The
    // save of March 10 therefore adds no second entry.
    EXPECT_EQ(g_backfilled.size(), 1u);
    // Off keeps the date; on again moves it.
    set(with_attendance(false), "2026-03-11");
    EXPECT_EQ(stored("checkin_attendance_since"), "2026-03-04");
    EXPECT_EQ(stored("checkin_attendance_enabled"), "0");
    set(with_attendance(true), "2026-04-01");
    EXPECT_EQ(stored("checkin_attendance_since"), "2026-04-01");
    // Without today: the UTC date of the command's time.
    set(with_attendance(false), std::nullopt);
    set(with_attendance(true), std::nullopt);
    // The clock stands at 23:30 UTC on May 20, when zones east of UTC by half an hour or more
    // already have May 21. A local date would give the wrong day there.
    EXPECT_EQ(stored("checkin_attendance_since"), "2026-05-20");
    // One call for each time the switch went from off to on: March 4, April 1 and May 20. The
    // saves that kept it on or turned it off added none.
    EXPECT_EQ(g_backfilled.size(), 3u);
}

TEST(CrmSettingsStored, TextFormsAsRead) {
    struct Case {
        const char* key;
        const char* value;  // nullptr: key removed
        // Held as json so that switches and numbers fit in one column and compare with their type:
        // false does not equal 0.
        json expected;      // the field's value read back
        const char* field;
    };
    // A switch is on only for the text "1"; any other text listed reads as off, even for the PIN,
    // whose default is on. That default returns only when the key is gone. A fee must be a whole
    // integer with an optional sign, so " 5" and "5.0" fall back to 0, while -300 is read as it
    // stands although saving refuses negative fees.
    const Case cases[] = {
        {"checkin_pin_enabled", "true", false, "checkinPinEnabled"},
        {"checkin_pin_enabled", "yes", false, "checkinPinEnabled"},
        {"checkin_pin_enabled", "0", false, "checkinPinEnabled"},
        {"checkin_pin_enabled", "1", true, "checkinPinEnabled"},
        {"checkin_pin_enabled", nullptr, true, "checkinPinEnabled"},
        {"checkin_tablet_enabled", "1", true, "checkinTabletEnabled"},
        {"checkin_tablet_enabled", nullptr, false, "checkinTabletEnabled"},
        {"enrollment_fee_cents", "abc", 0, "enrollmentFeeCents"},
        {"enrollment_fee_cents", " 5", 0, "enrollmentFeeCents"},
        {"enrollment_fee_cents", "5.0", 0, "enrollmentFeeCents"},
        {"enrollment_fee_cents", "", 0, "enrollmentFeeCents"},
        {"enrollment_fee_cents", "+5", 5, "enrollmentFeeCents"},
        {"enrollment_fee_cents", "-300", -300, "enrollmentFeeCents"},
        // The port keeps its range on reading as on saving.
        {"checkin_port", "80", 8787, "checkinPort"},
        {"checkin_port", "1023", 8787, "checkinPort"},
        {"checkin_port", "1024", 1024, "checkinPort"},
        {"checkin_port", "65535", 65535, "checkinPort"},
        {"checkin_port", "65536", 8787, "checkinPort"},
        {"checkin_port", "-9443", 8787, "checkinPort"},
        {"checkin_port", "+9443", 9443, "checkinPort"},
        {"checkin_port", "x", 8787, "checkinPort"},
        {"checkin_port", nullptr, 8787, "checkinPort"},
    };
    for (const auto& k : cases) {
        Conn c;
        ASSERT_EQ(build_crm_version(c, 5), "");
        // The update counts on the freshly built database already having a row for the key.
        // Without one, SQLite would change nothing and report no error.
        const std::string change = k.value ? std::string("UPDATE crm_settings SET value = '") + k.value + "' WHERE key = '" + k.key + "'"
                                           : std::string("DELETE FROM crm_settings WHERE key = '") + k.key + "'";
        ASSERT_EQ(c.exec(change), "");
        auto s = vt::crm::load_crm_settings(c.get());
        ASSERT_TRUE(s);
        // Encoding the loaded settings lets the row name its field by JSON key, so no accessor per
        // setting is needed.
        EXPECT_EQ(vt::crm::encode(*s)[k.field], k.expected) << k.key << "=" << (k.value ? k.value : "(missing)");
    }
}

TEST(CrmSettingsStored, SqliteFailureAnswersTheStoreCode) {
    Conn c;  // no crm_settings table
    // The missing table makes the query itself fail. That must come back as an error and not as
    // defaults, which are meant for missing keys; SQLite's own text follows the prefix.
    auto s = vt::crm::load_crm_settings(c.get());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, "db/io");
    EXPECT_EQ(s.error().message, "errore di accesso al file: no such table: crm_settings");
}

}  // namespace
}  // namespace vt::test::crm

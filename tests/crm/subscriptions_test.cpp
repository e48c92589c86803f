// Subscriptions end to end through the crm command: sale with its joining
// fee and overlap check, renewal by both modes, suspension and resumption,
// cancellation, deletion, entry passes used up by "in" visits, the refusals
// in the order the operations test them, dates past 9999-12-31, the
// transaction of a sale that fails at its last step, and the loading in a
// fixed number of queries.
#include <sqlite3.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "crm/subscriptions/list.h"
#include "crm/subscriptions/member_warnings.h"
#include "crm/time.h"
#include "members_fixture.h"

namespace vt::test::crm {
namespace {

// Dereferences the parse result without a check, so the text must be a date the parser accepts.
// The callers here pass literals or fields of case tables, all written as YYYY-MM-DD.
std::int64_t day(const char* text) { return *vt::crm::parse_date_text(text); }

// Fixture for the tests below. The write helpers go through the crm command and expect success,
// while view reads the stored state directly. Each helper passes today explicitly or by default,
// so a status depends on the day the test chooses and not on the day it runs.
class Subscriptions : public MembersArea {
protected:
    // Ids set in SetUp. Both are the first row of their table, so they come out as 1, and literal
    // ids in the expected texts rely on that.
    std::int64_t anna = 0;
    std::int64_t monthly = 0;
    // Runs before each test, so each one starts with one member and one monthly plan. Creating
    // another member or plan here would shift the ids that later expectations spell out.
    void SetUp() override {
        anna = member("Anna", "Rossi");
        monthly = plan(1, "month");
    }
    // Reads the subscription again as seen on a day of the test's choice, which lets one stored
    // row be judged on several days. If the read fails, the error is recorded as a test failure
    // and a null json comes back, so the test goes on to its next checks.
    json view(std::int64_t id, const char* today) {
        auto v = vt::crm::reload_subscription_view(conn(), id, day(today));
        EXPECT_TRUE(v) << (v ? "" : v.error().message);
        return v ? vt::crm::encode(*v) : json();
    }
    // Renews through the command. A null plan_id keeps the plan of the renewed subscription, while
    // an id changes it.
    json renew(std::int64_t id, const char* mode, const char* today, json plan_id = nullptr) {
        return ok("crm_subscription_renew", {{"id", id}, {"mode", mode}, {"planId", plan_id}, {"today", today}});
    }
    // Sends the same arguments as renew but expects a refusal, and returns the error so that the
    // test can compare both code and message.
    AppError renew_fails(std::int64_t id, const char* mode, const char* today, json plan_id = nullptr) {
        return fails("crm_subscription_renew", {{"id", id}, {"mode", mode}, {"planId", plan_id}, {"today", today}});
    }
    // Opens a suspension with no end date, and sends no reason. The default today is 2024-03-10,
    // even where from lies months earlier.
    json suspend(std::int64_t id, const char* from, const char* today = "2024-03-10") {
        return ok("crm_subscription_suspend", {{"id", id}, {"fromDate", from}, {"today", today}});
    }
    // Closes the open suspension. The to date is the last suspended day and counts itself: from
    // 2024-01-10 to 2024-01-14 makes five days.
    json resume(std::int64_t id, const char* to, const char* today = "2024-03-10") {
        return ok("crm_subscription_resume", {{"id", id}, {"toDate", to}, {"today", today}});
    }
    // The on date is the first day no longer covered: cancelled on 2024-03-18, the subscription
    // still covers 2024-03-17. A null refund means none was recorded, which the view keeps apart
    // from a refund of 0.
    json cancel(std::int64_t id, const char* on, const char* today = "2024-03-10", json refund = nullptr,
                const char* reason = "") {
        return ok("crm_subscription_cancel",
                  {{"id", id}, {"cancelledOn", on}, {"reason", reason}, {"refundCents", refund}, {"today", today}});
    }
};

// Compares the whole view as text, so an added, renamed or missing field fails here. One month
// from 2024-01-31 has no matching day in February and ends on its last day, 2024-02-29. The
// creation time does not follow the today sent with the sale, 2024-02-10.
TEST_F(Subscriptions, ASaleAnswersItsWholeView) {
    ok("crm_settings_set", {{"settings", {{"enrollmentFeeCents", 2500}}}});
    json v = sell(anna, monthly, "2024-01-31", "2024-02-10");
    EXPECT_EQ(v.dump(),
              R"({"cancelReason":null,"cancelledOn":null,"createdAt":"2024-03-10T09:30:00Z","durationN":1,)"
              R"("durationUnit":"month","effectiveEnd":"2024-02-29","endDate":"2024-02-29","enrollmentFeeCents":2500,)"
              R"("entries":null,"followedBy":null,"id":1,"memberId":1,"planId":1,"planName":"Piano","priceCents":5000,)"
              R"("refundCents":null,"renewalOf":null,"renewedBy":null,"startDate":"2024-01-31","status":"active",)"
              R"("suspensions":[]})");
    // Checks the row itself and not the view: the end and the fee are stored at the sale, and a
    // plan without entries leaves entries_total NULL.
    EXPECT_EQ(one("SELECT end_date || ' ' || enrollment_fee_cents || ' ' || ifnull(entries_total, 'none') FROM subscriptions"),
              "2024-02-29 2500 none");
    // On the first and last day, and the day after.
    EXPECT_EQ(view(1, "2024-01-30")["status"], "future");
    EXPECT_EQ(view(1, "2024-01-31")["status"], "active");
    EXPECT_EQ(view(1, "2024-02-29")["status"], "active");
    EXPECT_EQ(view(1, "2024-03-01")["status"], "expired");
}

// The fee is settled from three sources in turn: an earlier sale makes it 0, otherwise a fee sent
// with the sale is used, otherwise the setting.
TEST_F(Subscriptions, TheJoiningFeeIsChargedOnTheFirstSaleOnly) {
    ok("crm_settings_set", {{"settings", {{"enrollmentFeeCents", 2500}}}});
    struct Case {
        std::optional<std::int64_t> fee;
        std::int64_t charged;
    };
    // A missing fee and a fee of 0 are different: the first takes the 2500 of the settings, the
    // second waives it.
    const Case first_sales[] = {{std::nullopt, 2500}, {0, 0}, {1200, 1200}};
    // Declared outside the loop because the member of the last round, who by then has one sale
    // ending on 2024-01-31, is used again for the later sale.
    std::int64_t m = 0;
    for (const auto& k : first_sales) {
        m = member();
        EXPECT_EQ(sell(m, monthly, "2024-01-01", "2024-03-10", k.fee)["enrollmentFeeCents"], k.charged);
    }
    // A later sale is free whatever is sent, also after a cancelled one.
    EXPECT_EQ(sell(m, monthly, "2024-02-01", "2024-03-10", 900)["enrollmentFeeCents"], 0);
    const auto eva = member("Eva", "Verdi");
    // Sold with a fee of 0 and cancelled on its start day, this subscription frees its dates, so
    // the same start can be sold again. It still counts as an earlier sale, so the 700 sent next
    // is not charged.
    json only = sell(eva, monthly, "2024-01-01", "2024-03-10", 0);
    cancel(only["id"], "2024-01-01");
    EXPECT_EQ(sell(eva, monthly, "2024-01-01", "2024-03-10", 700)["enrollmentFeeCents"], 0);

    // A member without sales is needed here, because on a later sale the fee sent is replaced by
    // 0. Neither refused attempt leaves a sale behind, so the same member serves both checks.
    const auto neg = member("Neg", "Ativo");
    EXPECT_EQ(fails("crm_subscription_sell",
                    {{"input", {{"memberId", neg}, {"planId", monthly}, {"startDate", "2024-01-01"}, {"enrollmentFeeCents", -1}}},
                     {"today", "2024-03-10"}}),
              (AppError{"crm/invalid-input", "la quota d'iscrizione non puo' essere negativa"}));
    // Written straight into the table to get a negative value in place. It shows that the fee is
    // checked after it has been chosen, so one taken from the settings is refused like one that
    // was sent.
    sql("UPDATE crm_settings SET value = '-5' WHERE key = 'enrollment_fee_cents'");
    EXPECT_EQ(fails("crm_subscription_sell",
                    {{"input", {{"memberId", neg}, {"planId", monthly}, {"startDate", "2024-01-01"}}}, {"today", "2024-03-10"}}),
              (AppError{"crm/invalid-input", "la quota d'iscrizione non puo' essere negativa"}));
}

// Rows of the table carry several faults at once, and the error that comes back shows which test
// runs first. The order is today, member found, member archived, plan found, plan active, start
// date, overlap. Moving a check in the sale changes the answer of at least one row.
TEST_F(Subscriptions, SaleRefusalsInTheirOrder) {
    const auto archived = member("Arc", "Hived");
    sql("UPDATE members SET archived_at = '2024-01-01T00:00:00Z' WHERE id = " + std::to_string(archived));
    const auto off = plan();
    sql("UPDATE plans SET active = 0 WHERE id = " + std::to_string(off));
    sell(anna, monthly, "2024-03-01");  // 2024-03-01..2024-03-31

    struct Case {
        std::int64_t member_id;
        std::int64_t plan_id;
        const char* start;
        const char* today;
        AppError expected;
    };
    // The last two rows meet the existing period from either side. A start on 2024-03-31 shares
    // just its last day, and a month from 2024-02-15 runs to 2024-03-14 and so reaches into it
    // from before.
    const Case cases[] = {
        {archived, off, "bad", "bad", {"crm/invalid-date", "data non valida in today: \u00ABbad\u00BB"}},
        {99, off, "bad", "2024-03-10", {"crm/member-not-found", "iscritto inesistente"}},
        {archived, off, "bad", "2024-03-10", {"crm/member-archived", "l'iscritto e' archiviato"}},
        {anna, 99, "bad", "2024-03-10", {"crm/plan-not-found", "piano inesistente"}},
        {anna, off, "bad", "2024-03-10", {"crm/plan-inactive", "il piano non e' piu' in vendita"}},
        {anna, monthly, "2024-02-30", "2024-03-10", {"crm/invalid-date", "data non valida in startDate: \u00AB2024-02-30\u00BB"}},
        {anna, monthly, "2024-03-31", "2024-03-10",
         {"crm/subscription-overlap", "si sovrappone all'abbonamento 1 (2024-03-01 - 2024-03-31)"}},
        {anna, monthly, "2024-02-15", "2024-03-10",
         {"crm/subscription-overlap", "si sovrappone all'abbonamento 1 (2024-03-01 - 2024-03-31)"}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(fails("crm_subscription_sell",
                        {{"input", {{"memberId", k.member_id}, {"planId", k.plan_id}, {"startDate", k.start}}},
                         {"today", k.today}}),
                  k.expected)
            << k.member_id << " " << k.start;
    // The one row is the sale made at the top of the test, so none of the refusals wrote anything.
    EXPECT_EQ(count("subscriptions"), 1);
    // Right after it, and right before it, no overlap.
    EXPECT_EQ(sell(anna, monthly, "2024-04-01")["startDate"], "2024-04-01");
    // The start day counts as the first of the 29, so the period ends on 2024-02-29, the day
    // before the existing one begins.
    EXPECT_EQ(sell(anna, plan(29, "day"), "2024-02-01")["endDate"], "2024-02-29");
}

TEST_F(Subscriptions, OverlapsFollowSuspensionsCancellationsAndUsedUpPasses) {
    // The overlap's end is the end plus the suspended days, cut the day
    // before a cancellation; a pass used up ends on its last entry.
    json s = sell(anna, monthly, "2024-01-01", "2024-01-05");  // ..2024-01-31
    suspend(s["id"], "2024-01-10", "2024-01-20");
    resume(s["id"], "2024-01-14", "2024-01-20");  // 5 days: ..2024-02-05
    // The new start falls exactly on the moved end, which shows that the last day is still taken.
    // The message names the moved end, not the 2024-01-31 of the sale.
    EXPECT_EQ(fails("crm_subscription_sell",
                    {{"input", {{"memberId", anna}, {"planId", monthly}, {"startDate", "2024-02-05"}}}, {"today", "2024-01-20"}}),
              (AppError{"crm/subscription-overlap", "si sovrappone all'abbonamento 1 (2024-01-01 - 2024-02-05)"}));
    json next = sell(anna, monthly, "2024-02-06", "2024-01-20");  // ..2024-03-05
    // Cancelling on 2024-02-20 cuts the period to 2024-02-19, so the next sale may start on the
    // cancellation day itself.
    cancel(next["id"], "2024-02-20", "2024-01-20");
    EXPECT_EQ(sell(anna, monthly, "2024-02-20", "2024-01-20")["startDate"], "2024-02-20");

    const auto luca = member("Luca", "Bianchi");
    json at_start = sell(luca, monthly, "2024-05-01", "2024-03-10");
    // A cancellation on the start day leaves a period that ends before it begins, so it blocks no
    // date and the same start can be sold again.
    cancel(at_start["id"], "2024-05-01");
    EXPECT_EQ(sell(luca, monthly, "2024-05-01")["startDate"], "2024-05-01");

    const auto eva = member("Eva", "Verdi");
    // Two entries within three months. The "out" visit is not an entry, so the pass is used up by
    // the second "in" on 2024-06-04, and its period stops there instead of on 2024-08-31.
    json pass = sell(eva, plan(3, "month", 2), "2024-06-01", "2024-06-05");
    visit(eva, "2024-06-03T10:00:00");
    visit(eva, "2024-06-03T11:30:00", "out");
    visit(eva, "2024-06-04T10:00:00");
    EXPECT_EQ(fails("crm_subscription_sell",
                    {{"input", {{"memberId", eva}, {"planId", monthly}, {"startDate", "2024-06-04"}}}, {"today", "2024-06-05"}}),
              (AppError{"crm/subscription-overlap",
                        "si sovrappone all'abbonamento " + pass["id"].dump() + " (2024-06-01 - 2024-06-04)"}));
    // The day of the last entry still belongs to the pass, so the first free start is the day
    // after.
    EXPECT_EQ(sell(eva, monthly, "2024-06-05", "2024-06-05")["startDate"], "2024-06-05");
}

TEST_F(Subscriptions, EntryPassesCountTheirInVisits) {
    const auto ten = plan(3, "month", 10);
    json pass = sell(anna, ten, "2024-02-01", "2024-02-01");
    const auto id = pass["id"].get<std::int64_t>();
    EXPECT_EQ(pass["entries"], (json{{"total", 10}, {"used", 0}, {"remaining", 10}, {"exhaustedOn", nullptr}}));
    visit(anna, "2024-01-31T10:00:00");  // before the start: no entry
    // The day is glued to a leading zero, so the loop must stay within 1 to 9.
    for (int d = 1; d <= 9; ++d) visit(anna, (std::string("2024-02-0") + std::to_string(d) + "T10:00:00").c_str());
    visit(anna, "2024-02-09T18:00:00", "out");
    visit(anna, "2024-02-20T10:00:00");  // the tenth
    visit(anna, "2024-02-20T17:00:00");  // beyond the total: counted as used
    struct Case {
        const char* today;
        const char* status;
        json entries;
    };
    // Visits are counted whatever today is, so used is already 11 on 2024-02-19, while exhaustedOn
    // and the status wait for the day of the tenth entry. Remaining stops at 0 instead of going to
    // -1. Past the end, 2024-04-30, expired takes precedence over exhausted.
    const Case cases[] = {
        {"2024-02-19", "active", {{"total", 10}, {"used", 11}, {"remaining", 0}, {"exhaustedOn", nullptr}}},
        {"2024-02-20", "exhausted", {{"total", 10}, {"used", 11}, {"remaining", 0}, {"exhaustedOn", "2024-02-20"}}},
        {"2024-04-30", "exhausted", {{"total", 10}, {"used", 11}, {"remaining", 0}, {"exhaustedOn", "2024-02-20"}}},
        {"2024-05-01", "expired", {{"total", 10}, {"used", 11}, {"remaining", 0}, {"exhaustedOn", "2024-02-20"}}},
    };
    for (const auto& k : cases) {
        json v = view(id, k.today);
        EXPECT_EQ(v["status"], k.status) << k.today;
        EXPECT_EQ(v["entries"], k.entries) << k.today;
    }
    // Used up today: the renewal from today starts tomorrow.
    json renewed = renew(id, "fromToday", "2024-02-20");
    EXPECT_EQ(renewed["startDate"], "2024-02-21");
    // The link can be read from both ends: the renewal names what it renews here, and the old
    // subscription names its renewal in renewedBy below.
    EXPECT_EQ(renewed["renewalOf"], id);
    EXPECT_EQ(renewed["enrollmentFeeCents"], 0);
    // The view's effective end is not cut by the renewal; visits before the
    // renewal's start are no entries of it.
    EXPECT_EQ(view(id, "2024-02-22")["effectiveEnd"], "2024-04-30");
    EXPECT_EQ(view(renewed["id"], "2024-02-22")["entries"]["used"], 0);
    EXPECT_EQ(view(id, "2024-02-22")["renewedBy"], renewed["id"]);
}

TEST_F(Subscriptions, RenewalByBothModes) {
    json s = sell(anna, monthly, "2024-01-01", "2024-01-05");  // ..2024-01-31
    const auto id = s["id"].get<std::int64_t>();
    suspend(id, "2024-01-10");
    // The days from 10 to 19 January, both counted, move the end from 2024-01-31 to 2024-02-10.
    // That last day still counts as not expired, so a renewal from today is refused on it.
    resume(id, "2024-01-19");  // 10 days
    EXPECT_EQ(renew_fails(id, "fromToday", "2024-02-10"),
              (AppError{"crm/subscription-overlap", "l'abbonamento non e' ancora scaduto: va rinnovato dalla scadenza"}));
    // Mode names are matched with their case, so "FromEnd" is unknown although "fromEnd" is
    // accepted.
    EXPECT_EQ(renew_fails(id, "FromEnd", "2024-02-10"),
              (AppError{"crm/invalid-input", "modalita' di rinnovo sconosciuta: FromEnd"}));
    // Renewing from the end starts the day after the moved end, not after the end as sold:
    // 2024-02-11, and a month from there ends on 2024-03-10.
    json r = renew(id, "fromEnd", "2024-02-10");
    EXPECT_EQ(r["startDate"], "2024-02-11");
    EXPECT_EQ(r["endDate"], "2024-03-10");
    EXPECT_EQ(renew_fails(id, "fromEnd", "2024-02-10"),
              (AppError{"crm/subscription-already-renewed", "l'abbonamento e' gia' stato rinnovato"}));

    // An expired one renews from today; the plan can change.
    const auto luca = member("Luca", "Bianchi");
    json old = sell(luca, monthly, "2023-01-01", "2024-03-10");
    const auto yearly = plan(12, "month");
    // The old period ended on 2023-01-31, so the renewal begins today and leaves a gap. Twelve
    // months from 2024-03-10 end on 2025-03-09, the day before the anniversary.
    json fresh = renew(old["id"], "fromToday", "2024-03-10", yearly);
    EXPECT_EQ(fresh["startDate"], "2024-03-10");
    EXPECT_EQ(fresh["endDate"], "2025-03-09");
    EXPECT_EQ(fresh["planId"], yearly);
    // A renewal cancelled on its own start day does not count.
    cancel(fresh["id"], "2024-03-10");
    // With no plan given, the plan comes from the subscription being renewed, so this is monthly
    // again and not the yearly plan of the cancelled renewal.
    EXPECT_EQ(renew(old["id"], "fromToday", "2024-03-10")["planId"], monthly);
}

// Most attempts send the invalid mode "Bad" on purpose: getting another error proves that the
// other check ran before the mode was looked at.
TEST_F(Subscriptions, RenewalRefusalsInTheirOrder) {
    // The mode is judged last: every other test comes first.
    json open = sell(anna, monthly, "2024-01-01", "2024-01-05");
    suspend(open["id"], "2024-01-10");
    EXPECT_EQ(renew_fails(open["id"], "Bad", "2024-03-10"),
              (AppError{"crm/suspension-open", "c'e' una sospensione aperta: va chiusa prima del rinnovo"}));

    const auto luca = member("Luca", "Bianchi");
    json c = sell(luca, monthly, "2024-01-01");
    // The cancellation date lies after today, yet the renewal is refused: having a cancellation
    // date is enough, whether or not it has been reached.
    cancel(c["id"], "2024-04-01");  // still to come
    EXPECT_EQ(renew_fails(c["id"], "Bad", "2024-03-10"), (AppError{"crm/subscription-cancelled", "l'abbonamento e' disdetto"}));

    const auto eva = member("Eva", "Verdi");
    json e = sell(eva, monthly, "2024-01-01");
    sql("UPDATE members SET archived_at = '2024-02-01T00:00:00Z' WHERE id = " + std::to_string(eva));
    EXPECT_EQ(renew_fails(e["id"], "Bad", "2024-03-10"), (AppError{"crm/member-archived", "l'iscritto e' archiviato"}));
    // Clears the archive mark so that the cases below start with no archived member.
    sql("UPDATE members SET archived_at = NULL");

    // The plan: deleted and none given, then inactive.
    const auto gone = plan();
    const auto ugo = member("Ugo", "Neri");
    json g = sell(ugo, gone, "2024-01-01");
    // A plan can be deleted although a subscription was sold from it, and the subscription stays.
    // Renewing it without a plan then looks up the deleted one and fails, so the caller has to
    // name another, as the last renewal of g does.
    ok("crm_plan_delete", {{"id", gone}});
    EXPECT_EQ(renew_fails(g["id"], "Bad", "2024-03-10"), (AppError{"crm/plan-not-found", "piano inesistente"}));
    EXPECT_EQ(renew_fails(g["id"], "fromEnd", "2024-03-10", 99), (AppError{"crm/plan-not-found", "piano inesistente"}));
    const auto off = plan();
    sql("UPDATE plans SET active = 0 WHERE id = " + std::to_string(off));
    EXPECT_EQ(renew_fails(g["id"], "Bad", "2024-03-10", off), (AppError{"crm/plan-inactive", "il piano non e' piu' in vendita"}));
    EXPECT_EQ(renew_fails(g["id"], "Bad", "2024-03-10", monthly),
              (AppError{"crm/invalid-input", "modalita' di rinnovo sconosciuta: Bad"}));
    EXPECT_EQ(renew(g["id"], "fromEnd", "2024-03-10", monthly)["startDate"], "2024-02-01");
    // The renewal still overlaps what the member bought meanwhile.
    const auto ida = member("Ida", "Gialli");
    // The first period ends on 2024-01-31, so its renewal would run from 2024-02-01 to 2024-02-29
    // and meet the one bought from 2024-02-10. That one has id 7 because six subscriptions were
    // stored before it in this test, so adding a sale above changes the expected message.
    json i1 = sell(ida, monthly, "2024-01-01");
    sell(ida, monthly, "2024-02-10");
    EXPECT_EQ(renew_fails(i1["id"], "fromEnd", "2024-03-10"),
              (AppError{"crm/subscription-overlap", "si sovrappone all'abbonamento 7 (2024-02-10 - 2024-03-09)"}));
    EXPECT_EQ(renew_fails(99, "fromEnd", "2024-03-10"), (AppError{"crm/subscription-not-found", "abbonamento inesistente"}));
    // In the array form the plan keeps its place.
    EXPECT_EQ(fails("crm_subscription_renew", json::array({1, "fromEnd"})),
              (AppError{"crm/invalid-input", "argomenti non validi: invalid length 2, expected struct Renew with 4 elements"}));
}

TEST_F(Subscriptions, SuspendAndResume) {
    json s = sell(anna, monthly, "2024-02-01", "2024-02-01");  // ..2024-02-29
    const auto id = s["id"].get<std::int64_t>();
    struct Case {
        const char* from;
        AppError expected;
    };
    // The period runs from 2024-02-01 to 2024-02-29, and the last two rows are the days just
    // outside it. The first row shows that a month without its leading zero is not read as a date.
    const Case refused[] = {
        {"2024-1-31", {"crm/invalid-date", "data non valida in fromDate: \u00AB2024-1-31\u00BB"}},
        {"2024-01-31", {"crm/subscription-not-active", "l'abbonamento non e' attivo il 2024-01-31"}},
        {"2024-03-01", {"crm/subscription-not-active", "l'abbonamento non e' attivo il 2024-03-01"}},
    };
    for (const auto& k : refused)
        EXPECT_EQ(fails("crm_subscription_suspend", {{"id", id}, {"fromDate", k.from}, {"today", "2024-02-01"}}), k.expected);

    // While a suspension is open, its days count up to today: 5, 6 and 7 February move the end
    // from 2024-02-29 to 2024-03-03. The reason is stored without the spaces around it.
    json v = ok("crm_subscription_suspend", {{"id", id}, {"fromDate", "2024-02-05"}, {"reason", "  viaggio "}, {"today", "2024-02-07"}});
    EXPECT_EQ(v["status"], "suspended");
    EXPECT_EQ(v["effectiveEnd"], "2024-03-03");  // three suspended days up to today
    EXPECT_EQ(v["suspensions"], json::parse(R"([{"fromDate":"2024-02-05","id":1,"reason":"viaggio","toDate":null}])"));
    // An open suspension has no last day yet, so it blocks later starts too, even one thirteen
    // days after today.
    EXPECT_EQ(fails("crm_subscription_suspend", {{"id", id}, {"fromDate", "2024-02-20"}, {"today", "2024-02-07"}}),
              (AppError{"crm/suspension-overlap", "si sovrappone a un'altra sospensione"}));

    EXPECT_EQ(fails("crm_subscription_resume", {{"id", id}, {"toDate", "2024-02-04"}, {"today", "2024-02-07"}}),
              (AppError{"crm/invalid-input", "la ripresa non puo' precedere l'inizio della sospensione"}));
    EXPECT_EQ(fails("crm_subscription_resume", {{"id", id}, {"toDate", "10-02-2024"}, {"today", "2024-02-07"}}),
              (AppError{"crm/invalid-date", "data non valida in toDate: \u00AB10-02-2024\u00BB"}));
    // Closing fixes the count at six days, 5 to 10 February, so the end becomes 2024-03-06 and no
    // longer moves with today.
    v = resume(id, "2024-02-10", "2024-02-11");
    EXPECT_EQ(v["status"], "active");
    EXPECT_EQ(v["effectiveEnd"], "2024-03-06");
    EXPECT_EQ(fails("crm_subscription_resume", {{"id", id}, {"toDate", "2024-02-12"}, {"today", "2024-02-11"}}),
              (AppError{"crm/no-open-suspension", "nessuna sospensione aperta"}));

    // Not on or before the last suspended day; the day after is fine, even
    // past the end as sold (the end moved by the suspension).
    EXPECT_EQ(fails("crm_subscription_suspend", {{"id", id}, {"fromDate", "2024-02-10"}, {"today", "2024-02-11"}}),
              (AppError{"crm/suspension-overlap", "si sovrappone a un'altra sospensione"}));
    // The date is accepted because activity is measured against the moved end, 2024-03-06, and not
    // against 2024-02-29.
    v = suspend(id, "2024-03-05", "2024-03-05");
    EXPECT_EQ(v["suspensions"].size(), 2u);
    // A suspension may begin and end on the same day. It adds one day to the six before it, which
    // gives 2024-03-07.
    resume(id, "2024-03-05", "2024-03-06");  // one day
    EXPECT_EQ(view(id, "2024-03-06")["effectiveEnd"], "2024-03-07");
    // The trailing bar shows that the second reason is stored as an empty text: group_concat
    // leaves out NULL values, so a NULL would give no bar.
    EXPECT_EQ(one("SELECT group_concat(reason, '|') FROM subscription_suspensions"), "viaggio|");

    // Only the member's latest live subscription can be suspended.
    json later = sell(anna, monthly, "2024-04-01", "2024-03-10");
    EXPECT_EQ(fails("crm_subscription_suspend", {{"id", id}, {"fromDate", "2024-03-06"}, {"today", "2024-03-06"}}),
              (AppError{"crm/subscription-has-renewal", "l'abbonamento ha un rinnovo: va disdetto prima il rinnovo"}));
    cancel(later["id"], "2024-04-01");  // on its start day: no longer in the way
    // The moved end is 2024-03-07, so this is the first day after it.
    EXPECT_EQ(fails("crm_subscription_suspend", {{"id", id}, {"fromDate", "2024-03-08"}, {"today", "2024-03-06"}}),
              (AppError{"crm/subscription-not-active", "l'abbonamento non e' attivo il 2024-03-08"}));
    cancel(id, "2024-03-01");
    EXPECT_EQ(fails("crm_subscription_suspend", {{"id", id}, {"fromDate", "2024-03-06"}, {"today", "2024-03-06"}}),
              (AppError{"crm/subscription-cancelled", "l'abbonamento e' disdetto"}));
}

// Covers what a cancellation does to suspensions, refund and reason, then one dated ahead, then
// the order of its refusals.
TEST_F(Subscriptions, Cancellation) {
    struct Case {
        const char* suspended_from;  // an open suspension, or nullptr
        const char* on;
        json refund;
        const char* reason;
        // afterwards
        json suspensions;
        json refund_after;
        json reason_after;
    };
    // In the first row the open suspension is closed on the day before the cancellation, and a
    // blank reason becomes null. In the second it would begin on 2024-03-20, after the
    // cancellation, so it is removed, and a refund of 0 stays 0. The third has no suspension.
    const Case cases[] = {
        {"2024-03-01", "2024-03-15", nullptr, "  ", json::parse(R"([{"fromDate":"2024-03-01","id":1,"reason":"","toDate":"2024-03-14"}])"),
         nullptr, nullptr},
        {"2024-03-20", "2024-03-15", 0, " trasloco ", json::array(), 0, "trasloco"},
        {nullptr, "2024-02-01", 1500, "", json::array(), 1500, nullptr},
    };
    for (const auto& k : cases) {
        // Suspensions go before the subscriptions they point to. Emptying sqlite_sequence starts
        // the ids at 1 again, so the ids in an expected text do not depend on the rows before it.
        sql("DELETE FROM subscription_suspensions; DELETE FROM subscriptions; DELETE FROM sqlite_sequence");
        json s = sell(anna, plan(3, "month"), "2024-02-01");
        if (k.suspended_from) suspend(s["id"], k.suspended_from);
        json v = ok("crm_subscription_cancel",
                    {{"id", s["id"]}, {"cancelledOn", k.on}, {"reason", k.reason}, {"refundCents", k.refund}, {"today", "2024-03-16"}});
        EXPECT_EQ(v["status"], "cancelled") << k.on;
        EXPECT_EQ(v["cancelledOn"], k.on);
        EXPECT_EQ(v["suspensions"], k.suspensions) << k.on;
        EXPECT_EQ(v["refundCents"], k.refund_after);
        EXPECT_EQ(v["cancelReason"], k.reason_after);
    }
    // A cancellation still to come: unchanged until the day before.
    sql("DELETE FROM subscriptions");
    json s = sell(anna, monthly, "2024-03-01");
    // The complete array form, in the order id, cancelledOn, reason, refundCents, today.
    EXPECT_EQ(ok("crm_subscription_cancel", json::array({s["id"], "2024-03-20", "", nullptr, "2024-03-10"}))["status"], "active");
    EXPECT_EQ(view(s["id"], "2024-03-20")["status"], "cancelled");

    // Refusals in their order.
    json t = sell(anna, monthly, "2024-04-01");
    json r = renew(t["id"], "fromEnd", "2024-03-10");
    struct Refusal {
        json id;
        const char* on;
        json refund;
        AppError expected;
    };
    // Rows up to the invalid date keep the bad date and the negative refund, so each shows that
    // its own check comes before those. The last two stand on either side of the start,
    // 2024-05-01: the day before is refused, while the start day passes and the refund is judged.
    const Refusal refusals[] = {
        {99, "x", -1, {"crm/subscription-not-found", "abbonamento inesistente"}},
        {s["id"], "x", -1, {"crm/subscription-cancelled", "l'abbonamento e' disdetto"}},
        {t["id"], "x", -1, {"crm/subscription-has-renewal", "l'abbonamento ha un rinnovo: va disdetto prima il rinnovo"}},
        {r["id"], "x", -1, {"crm/invalid-date", "data non valida in cancelledOn: \u00ABx\u00BB"}},
        {r["id"], "2024-04-30", -1, {"crm/invalid-input", "la disdetta non puo' precedere l'inizio dell'abbonamento"}},
        {r["id"], "2024-05-01", -1, {"crm/invalid-input", "il rimborso non puo' essere negativo"}},
    };
    for (const auto& k : refusals)
        EXPECT_EQ(fails("crm_subscription_cancel",
                        {{"id", k.id}, {"cancelledOn", k.on}, {"refundCents", k.refund}, {"today", "2024-03-10"}}),
                  k.expected)
            << k.id << " " << k.on;
    // A renewal cancelled later still blocks; one cancelled on its start day does not.
    cancel(r["id"], "2024-05-10");
    EXPECT_EQ(fails("crm_subscription_cancel", {{"id", t["id"]}, {"cancelledOn", "2024-04-05"}, {"refundCents", nullptr},
                                                {"today", "2024-03-10"}})
                  .code,
              "crm/subscription-has-renewal");
    // Changed in the table because the command refuses to cancel a subscription a second time.
    sql("UPDATE subscriptions SET cancelled_on = start_date WHERE id = " + r["id"].dump());
    EXPECT_EQ(cancel(t["id"], "2024-04-01")["status"], "future");  // judged on 2024-03-10
    // The array form needs the place of refundCents.
    EXPECT_EQ(fails("crm_subscription_cancel", json::array({1, "2024-03-20", ""})),
              (AppError{"crm/invalid-input", "argomenti non validi: invalid length 3, expected struct Cancel with 5 elements"}));
}

// Deleting is less strict than cancelling: a subscription that has a renewal can go. Its
// suspensions go with it, while the renewal stays and loses its link back.
TEST_F(Subscriptions, Deletion) {
    json s = sell(anna, monthly, "2024-01-01");
    suspend(s["id"], "2024-01-10");
    resume(s["id"], "2024-01-12");
    // Three suspended days move the end to 2024-02-03, so the renewal starts on 2024-02-04. The
    // cancellation on 2024-02-05 further down must not fall before that.
    json r = renew(s["id"], "fromEnd", "2024-03-10");
    EXPECT_EQ(ok("crm_subscription_delete", {{"id", s["id"]}}), json(nullptr));
    EXPECT_EQ(count("subscription_suspensions"), 0);
    EXPECT_TRUE(view(r["id"], "2024-03-10")["renewalOf"].is_null());
    EXPECT_EQ(fails("crm_subscription_delete", {{"id", s["id"]}}),
              (AppError{"crm/subscription-not-found", "abbonamento inesistente"}));
    // Any state: a cancelled one too.
    cancel(r["id"], "2024-02-05");
    EXPECT_EQ(ok("crm_subscription_delete", {{"id", r["id"]}}), json(nullptr));
    EXPECT_EQ(count("subscriptions"), 0);
}

TEST_F(Subscriptions, PeriodsPastTheLastStorableDayAreRefusedBeforeAnyWrite) {
    const auto ten_years = plan(120, "month");
    // 120 months from 9999-01-01 end in the year 10008. The message can show such a date, but it
    // is refused as an end to be stored.
    EXPECT_EQ(fails("crm_subscription_sell",
                    {{"input", {{"memberId", anna}, {"planId", ten_years}, {"startDate", "9999-01-01"}}}, {"today", "2024-03-10"}}),
              (AppError{"crm/invalid-date", "data non valida in endDate: \u00AB10008-12-31\u00BB"}));
    EXPECT_EQ(count("subscriptions"), 0);

    // A one-day plan starts and ends on the same day, so the last storable day can still be sold.
    // Renewing from its end would have to start on the next day and is refused.
    json last = sell(anna, plan(1, "day"), "9999-12-31");
    EXPECT_EQ(last["endDate"], "9999-12-31");
    EXPECT_EQ(renew_fails(last["id"], "fromEnd", "2024-03-10"),
              (AppError{"crm/invalid-date", "data non valida in startDate: \u00AB10000-01-01\u00BB"}));
    // In memory the end moved by a suspension still formats.
    suspend(last["id"], "9999-12-31", "9999-12-31");
    // The one suspended day is added when the view is worked out, while the end as sold stays
    // 9999-12-31 in the table. The renewal is then refused one day further on, 10000-01-02.
    resume(last["id"], "9999-12-31", "9999-12-31");
    EXPECT_EQ(view(last["id"], "9999-12-31")["effectiveEnd"], "10000-01-01");
    EXPECT_EQ(renew_fails(last["id"], "fromEnd", "9999-12-31"),
              (AppError{"crm/invalid-date", "data non valida in startDate: \u00AB10000-01-02\u00BB"}));
    EXPECT_EQ(count("subscriptions"), 1);
}

TEST_F(Subscriptions, ASaleThatFailsAtItsLastStepLeavesNothing) {
    // Every new subscription gets a suspension whose date no reader accepts,
    // so the sale's final read fails after its insert.
    sql("CREATE TRIGGER broken AFTER INSERT ON subscriptions BEGIN "
        "INSERT INTO subscription_suspensions (subscription_id, from_date) VALUES (new.id, '01/03/2024'); END");
    EXPECT_EQ(fails("crm_subscription_sell",
                    {{"input", {{"memberId", anna}, {"planId", monthly}, {"startDate", "2024-03-01"}}}, {"today", "2024-03-10"}}),
              (AppError{"db/io", "errore di accesso al file: data non valida nel database: 01/03/2024"}));
    EXPECT_EQ(count("subscriptions"), 0);
    EXPECT_EQ(count("subscription_suspensions"), 0);
    sql("DROP TRIGGER broken");
    EXPECT_EQ(sell(anna, monthly, "2024-03-01")["id"], 1);  // even the id counter was rolled back

    // A stored date that does not parse fails every read of the member.
    sql("UPDATE subscriptions SET end_date = '2024-3-31'");
    auto list = vt::crm::list_subscriptions(conn(), anna);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), (AppError{"db/io", "errore di accesso al file: data non valida nel database: 2024-3-31"}));
}

// Callback for SQLite's statement trace, where ctx is the int handed over at registration. The
// event code is not looked at, because the registration asks for SQLITE_TRACE_STMT alone and so
// each call stands for a started statement.
int count_statements(unsigned, void* ctx, void*, void*) {
    ++*static_cast<int*>(ctx);
    return 0;
}

// Rows written out of order, ties on the start day, suspensions of one
// subscription out of order: the list is in SQLite's order of the stored
// texts, whole or as periods alone; of two dates that do not read, the one
// named is the first in that order.
TEST_F(Subscriptions, ListInTheOrderOfItsStoredDates) {
    const auto bea = member("Bea", "Verdi");
    // Inserts directly because the sale would refuse these rows: they share one end, 2030-01-01,
    // and so overlap for the same member.
    auto add = [&](std::int64_t who, const char* start, const char* cancelled) {
        sql("INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, "
            "start_date, end_date, cancelled_on, created_at) VALUES (" + std::to_string(who) + ", " +
            std::to_string(monthly) + ", 'Piano', 5000, 1, 'month', '" + start + "', '2030-01-01', " +
            (cancelled ? "'" + std::string(cancelled) + "'" : "NULL") + ", '2024-01-01T00:00:00Z')");
    };
    // These get ids 1 to 6 and the two of the other member 7 and 8. By start and then id the whole
    // list is 8, 2, 5, 6, 7, 1, 3, 4.
    for (const char* start : {"2024-05-01", "2023-01-01", "2024-05-01", "2025-02-01", "2023-01-01", "2024-01-31"})
        add(anna, start, nullptr);
    add(bea, "2024-02-01", "2024-03-01");
    add(bea, "2022-02-01", nullptr);
    // Several open suspensions on one subscription, which the command would refuse. Ordered by
    // start and then id they are 4, 2, 1, 3, so both the sorting and the tie between 1 and 3 are
    // tested.
    for (const char* from : {"2024-07-01", "2024-06-01", "2024-07-01", "2024-05-15"})
        sql(std::string("INSERT INTO subscription_suspensions (subscription_id, from_date, to_date) VALUES (1, '") + from +
            "', NULL)");

    auto ids = [&](const std::vector<vt::crm::Subscription>& list) {
        std::string out;
        for (const auto& x : list) out += std::to_string(x.id) + " ";
        return out;
    };
    // The expected orders are asked of SQLite itself, so the lists are held to its ordering and
    // not to one written out by hand. The trailing space matches what ids() puts after each id.
    const std::string expected =
        one("SELECT group_concat(id, ' ') || ' ' FROM (SELECT id FROM subscriptions ORDER BY start_date, id)");
    const std::string expected_of_anna = one("SELECT group_concat(id, ' ') || ' ' FROM (SELECT id FROM subscriptions "
                                             "WHERE member_id = " + std::to_string(anna) + " ORDER BY start_date, id)");
    const std::string suspensions =
        one("SELECT group_concat(id, ' ') || ' ' FROM (SELECT id FROM subscription_suspensions ORDER BY from_date, id)");
    auto whole = vt::crm::list_subscriptions(conn(), std::nullopt);
    auto of_anna = vt::crm::list_subscriptions(conn(), anna);
    auto periods = vt::crm::list_subscriptions(conn(), std::nullopt, vt::crm::ListParts::Periods);
    auto as_stored = vt::crm::list_subscriptions(conn(), std::nullopt, vt::crm::ListParts::PeriodsAsStored);
    ASSERT_TRUE(whole && of_anna && periods && as_stored);
    EXPECT_EQ(ids(*whole), expected);
    EXPECT_EQ(ids(*of_anna), expected_of_anna);
    EXPECT_EQ(ids(*periods), expected);
    // PeriodsAsStored comes back in id order, so a caller that needs the order of dates has to
    // sort it, as the next step does.
    EXPECT_EQ(ids(*as_stored), one("SELECT group_concat(id, ' ') || ' ' FROM (SELECT id FROM subscriptions ORDER BY id)"));
    // The same records as the periods in list order, once put in that order.
    std::vector<vt::crm::Subscription> stored_in_order = *as_stored;
    // The id must be the second key: several starts are equal, and std::sort does not keep the
    // order of equal elements.
    std::sort(stored_in_order.begin(), stored_in_order.end(), [](const auto& a, const auto& b) {
        return std::tie(a.start, a.id) < std::tie(b.start, b.id);
    });
    for (const auto* list : {&*whole, &*periods, &stored_in_order}) {
        ASSERT_EQ(list->size(), whole->size());
        // Collects the suspension ids of subscription 1, which holds all four, to check that they
        // are in date order in each list, including the one that came back in id order.
        std::string held;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& a = (*list)[i];
            const auto& b = (*whole)[i];
            EXPECT_TRUE(a.member_id == b.member_id && a.start == b.start && a.end == b.end &&
                        a.cancelled_on == b.cancelled_on && a.price_cents == b.price_cents &&
                        a.created_at == b.created_at)
                << "subscription " << a.id;
            if (a.id == 1)
                for (const auto& p : a.suspensions) held += std::to_string(p.id) + " ";
        }
        EXPECT_EQ(held, suspensions);
    }

    // Two dates that do not read: the one SQLite's order gives first is named.
    sql("UPDATE subscriptions SET start_date = 'zz-bad' WHERE id = 2");
    sql("UPDATE subscriptions SET start_date = '0-bad' WHERE id = 5");
    for (auto parts : {vt::crm::ListParts::Whole, vt::crm::ListParts::Periods, vt::crm::ListParts::PeriodsAsStored}) {
        auto failed = vt::crm::list_subscriptions(conn(), std::nullopt, parts);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, "errore di accesso al file: data non valida nel database: 0-bad");
    }
}

TEST_F(Subscriptions, ListsInAFixedNumberOfQueries) {
    const auto pass = plan(12, "month", 50);
    const auto yearly = plan(12, "month");
    // The starts leave a gap after each twelve months, so the five suspended days added below do
    // not push one period into the next: the first ends on 2021-01-05 and the second begins on
    // 2021-02-01.
    const char* starts[] = {"2020-01-01", "2021-02-01", "2022-03-01"};
    for (int m = 0; m < 20; ++m) {
        const auto id = member();
        for (int y = 0; y < 3; ++y) {
            json s = sell(id, y == 2 ? pass : yearly, starts[y]);
            sql("INSERT INTO subscription_suspensions (subscription_id, from_date, to_date) VALUES (" + s["id"].dump() +
                ", '" + std::to_string(2020 + y) + "-06-01', '" + std::to_string(2020 + y) + "-06-05')");
        }
        for (int v = 1; v <= 9; ++v) visit(id, ("2022-03-0" + std::to_string(v) + "T10:00:00").c_str());
        visit(id, "2022-02-28T10:00:00");  // before the pass
    }
    int statements = 0;
    // Switched on after the data is in place, so the sales and visits above are not counted. The
    // counter is set back to 0 before each further call.
    sqlite3_trace_v2(conn(), SQLITE_TRACE_STMT, &count_statements, &statements);
    auto all = vt::crm::list_subscriptions(conn(), std::nullopt);
    const int for_all = statements;
    statements = 0;
    auto one_member = vt::crm::list_subscriptions(conn(), 5);
    const int for_one = statements;
    statements = 0;
    auto loaded = vt::crm::load_subscription(conn(), 7);
    const int for_load = statements;
    // Ends the tracing before the checks, since the callback writes to a local variable of this
    // test.
    sqlite3_trace_v2(conn(), 0, nullptr, nullptr);

    ASSERT_TRUE(all && one_member && loaded);
    EXPECT_EQ(all->size(), 60u);
    // Three statements for 60 subscriptions and the same three for one member's: suspensions and
    // entry days are not fetched row by row. A query added inside a loop over the list would show
    // up here.
    EXPECT_EQ(for_all, 3);
    EXPECT_EQ(for_one, 3);
    // Loading by subscription id takes one statement more than listing a member, and its result
    // also holds the member's whole list, three subscriptions.
    EXPECT_EQ(for_load, 4);
    EXPECT_EQ(one_member->size(), 3u);
    // The list is ordered by start, so the third is the pass from 2022-03-01. It has the nine
    // March visits but not the one of 2022-02-28.
    const auto& third = (*one_member)[2];
    EXPECT_EQ(third.suspensions.size(), 1u);
    EXPECT_EQ(third.entry_days.size(), 9u);
    EXPECT_TRUE((*one_member)[0].entry_days.empty());
    EXPECT_EQ(loaded->sub().id, 7);
    EXPECT_EQ(loaded->list.size(), 3u);
}

TEST_F(Subscriptions, WarningsOfAMemberOnADay) {
    // A failed read is recorded as a test failure and then gives an empty list, so the comparison
    // that follows can still run.
    auto warnings = [&](std::int64_t m, const char* d) {
        auto w = vt::crm::member_warnings(conn(), m, day(d));
        EXPECT_TRUE(w);
        return w ? *w : std::vector<std::string>{};
    };
    using V = std::vector<std::string>;
    // With neither a subscription nor a certificate both warnings come back, the subscription
    // first. The comparisons depend on that order.
    EXPECT_EQ(warnings(anna, "2024-03-10"), (V{"subscription", "certificate"}));

    json s = sell(anna, plan(1, "month", 1), "2024-03-01");  // ..2024-03-31, one entry
    visit(anna, "2024-03-02T10:00:00");                      // used up: still covered
    ok("crm_certificate_add", {{"memberId", anna}, {"input", {{"kind", "agonistico"}, {"expiresOn", "2024-03-20"}}}});
    struct Case {
        const char* day;
        V expected;
    };
    // Both limits are inclusive: the certificate still holds on its expiry day, 2024-03-20, and
    // the subscription on its last day, 2024-03-31. Each warning starts the day after, and the
    // subscription is also missing on the day before its start.
    const Case before[] = {
        {"2024-02-29", {"subscription"}}, {"2024-03-01", {}}, {"2024-03-20", {}},
        {"2024-03-21", {"certificate"}},  {"2024-03-31", {"certificate"}}, {"2024-04-01", {"subscription", "certificate"}},
    };
    for (const auto& k : before) EXPECT_EQ(warnings(anna, k.day), k.expected) << k.day;

    // Inside a closed suspension no, after it the end moves by its days.
    suspend(s["id"], "2024-03-10");
    // Five suspended days, 10 to 14 March, move the end from 2024-03-31 to 2024-04-05, which is
    // why the checks below change between 5 and 6 April.
    resume(s["id"], "2024-03-14");
    EXPECT_EQ(warnings(anna, "2024-03-12"), (V{"subscription"}));
    EXPECT_EQ(warnings(anna, "2024-04-05"), (V{"certificate"}));
    EXPECT_EQ(warnings(anna, "2024-04-06"), (V{"subscription", "certificate"}));
    // Cancelled on the day: not covered; the day before it is.
    cancel(s["id"], "2024-03-18");
    EXPECT_EQ(warnings(anna, "2024-03-17"), V{});
    EXPECT_EQ(warnings(anna, "2024-03-18"), (V{"subscription"}));
}

}  // namespace
}  // namespace vt::test::crm

// Writes the answers of the read sub-commands that the benchmarks time (the
// two expiry lists, a member's lessons, the bookings to notify, the monthly
// report and the members at risk) on the benchmark studio, over several days
// and windows, one line per call, to the file named by its argument. Two
// builds agree on these answers when their files are equal (each answer is
// written as the command layer sends it to the page):
//
//   studio_answers before.txt   (one build)
//   studio_answers after.txt    (the other)
//   cmp before.txt after.txt
//
// On top of the benchmark studio's rows it promotes and tells some bookings,
// moves some past lessons into the future and some future ones into the
// past, archives some members, cancels and renews some subscriptions and
// records later certificates for some members, so that each rule of the
// lists has rows to decide.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "crm/dispatch/entry.h"
#include "studio.h"
#include "wire/json_text.h"

namespace {

using namespace vt::bench;

std::chrono::system_clock::time_point fixed_clock() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1734264000));  // 2024-12-15T12:00:00Z
}

void vary_studio(sqlite3* c) {
    exec(c, "BEGIN");
    // Promoted bookings, some already told.
    exec(c, "UPDATE crm_bookings SET status = 'booked', promoted_at = '2024-01-02T00:00:00Z' WHERE id % 40 = 0");
    exec(c, "UPDATE crm_bookings SET notified_at = '2024-01-03T00:00:00Z' WHERE id % 120 = 0");
    // Past lessons moved ahead and lessons ahead moved back.
    exec(c, "INSERT OR IGNORE INTO agenda_exceptions (series_id, original_date, action, date, capacity) "
            "SELECT series_id, occurrence_date, 'move', '2025-01-10', 20 FROM crm_bookings "
            "WHERE id % 97 = 0 AND occurrence_date < '2024-12-01'");
    exec(c, "INSERT OR IGNORE INTO agenda_exceptions (series_id, original_date, action, date, capacity) "
            "SELECT series_id, occurrence_date, 'move', '2024-02-05', 20 FROM crm_bookings "
            "WHERE id % 89 = 0 AND occurrence_date > '2024-06-01'");
    exec(c, "INSERT OR IGNORE INTO agenda_exceptions (series_id, original_date, action) "
            "SELECT series_id, occurrence_date, 'skip' FROM crm_bookings WHERE id % 83 = 0");
    // Archived members.
    exec(c, "UPDATE members SET archived_at = '2024-06-01T00:00:00Z' WHERE id % 53 = 0");
    // Cancellations on the start day (no longer live) and later, renewals.
    exec(c, "UPDATE subscriptions SET cancelled_on = start_date WHERE id % 41 = 0");
    exec(c, "UPDATE subscriptions SET cancelled_on = date(end_date, '-10 days') WHERE id % 43 = 0 AND cancelled_on IS NULL");
    exec(c, "UPDATE subscriptions SET renewal_of = id - 1 WHERE id % 3 = 2 AND id % 11 = 0");
    // Later certificates beside earlier ones, and one recorded twice.
    exec(c, "INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) "
            "SELECT member_id, 'agonistico', date(expires_on, '+200 days'), '2024-02-01T00:00:00Z' "
            "FROM medical_certificates WHERE member_id % 13 = 0");
    exec(c, "INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) "
            "SELECT member_id, 'agonistico', expires_on, '2024-03-01T00:00:00Z' "
            "FROM medical_certificates WHERE member_id % 19 = 0");
    // Long suspensions, open and closed, of subscriptions that ended long ago.
    exec(c, "INSERT INTO subscription_suspensions (subscription_id, from_date, to_date, reason) "
            "SELECT id, date(start_date, '+20 days'), date(start_date, '+300 days'), 'lunga' FROM subscriptions "
            "WHERE id % 29 = 0");
    exec(c, "INSERT INTO subscription_suspensions (subscription_id, from_date, to_date, reason) "
            "SELECT id, date(start_date, '+30 days'), NULL, 'aperta' FROM subscriptions WHERE id % 31 = 0");
    // Entry passes that run past the end of the studio's year.
    exec(c, "UPDATE subscriptions SET end_date = '2025-09-30' WHERE entries_total IS NOT NULL AND member_id % 20 = 0");
    exec(c, "COMMIT");
    exec(c, "ANALYZE");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    auto& db = studio();
    vary_studio(db.conn);
    std::ofstream out(argv[1], std::ios::binary);
    std::size_t calls = 0;
    auto call = [&](const char* cmd, const json& args) {
        // The answer as the command layer sends it to the page.
        auto r = vt::crm::crm(db, cmd, args, fixed_clock, vt::crm::AnswerForm::Text);
        out << cmd << ' ' << args.dump() << " -> ";
        if (r) {
            if (const std::string* text = vt::wire::json_text_of(*r)) out << *text << '\n';
            else out << r->dump() << '\n';
        }
        else out << "error " << r.error().code << ' ' << r.error().message << '\n';
        ++calls;
    };
    const std::vector<std::string> days = {"2024-01-15", "2024-03-01", "2024-06-15", "2024-09-30",
                                           "2024-12-15", "2025-02-01", "2025-06-01"};
    for (const auto& today : days) {
        for (int window : {0, 14, 30, 366}) {
            call("crm_subscriptions_expiring", {{"today", today}, {"days", window}});
            call("crm_certificates_expiring", {{"today", today}, {"days", window}});
        }
        call("crm_bookings_to_notify", {{"today", today}});
        call("crm_report_at_risk", {{"today", today}});
        call("crm_report_monthly", {{"from", "2024-01"}, {"to", "2024-12"}, {"today", today}});
    }
    for (const char* today : {"2024-03-01", "2024-12-15", "2025-02-01"})
        for (int member = 1; member <= kMembers + 1; member += 7)
            call("crm_member_bookings", {{"memberId", member}, {"today", today}});
    out.close();
    std::printf("%zu answers written to %s\n", calls, argv[1]);
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return out ? 0 : 1;
}

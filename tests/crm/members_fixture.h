// A studio database in a temporary folder, opened as start-up opens it, and
// the crm command run on it with a fixed clock; helpers that answer the
// result or the error of one sub-command and look at rows from outside.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "crm/dispatch/entry.h"
#include "crm_test_util.h"
#include "support/store_support.h"

namespace vt::test::crm {

using vt::crm::json;

class MembersArea : public ::testing::Test {
protected:
    // 2024-03-10T09:30:00Z
    static constexpr std::int64_t kNowSeconds = 1710063000;
    static constexpr const char* kNow = "2024-03-10T09:30:00Z";

    CrmInstalled crm_;
    TempDir dir_;
    AppHandle app_ = app_with_db_at(dir_ / "studio.db");

    store::Db& db() { return db_of(app_); }
    sqlite3* conn() { return db().conn; }

    CmdResult<json> run(std::string_view cmd, const json& args) {
        return vt::crm::crm(db(), cmd, args,
                            [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNowSeconds)); });
    }
    // The answer of a sub-command that must succeed.
    json ok(std::string_view cmd, const json& args) {
        auto r = run(cmd, args);
        EXPECT_TRUE(r) << cmd << " " << args.dump() << ": " << (r ? "" : r.error().code + " " + r.error().message);
        return r ? *r : json();
    }
    // The error of a sub-command that must fail.
    AppError fails(std::string_view cmd, const json& args) {
        auto r = run(cmd, args);
        EXPECT_FALSE(r) << cmd << " " << args.dump() << " answered " << (r ? r->dump() : "");
        return r ? AppError{} : r.error();
    }

    // Runs SQL on the program's own connection (seeding, breaking things).
    void sql(const std::string& text) {
        char* err = nullptr;
        int rc = sqlite3_exec(conn(), text.c_str(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << text << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    // The first column of the first row as text ("NULL" for null, "" for none).
    std::string one(const std::string& text) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn(), text.c_str(), -1, &st, nullptr) != SQLITE_OK) return "ERROR";
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW) {
            auto* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        sqlite3_finalize(st);
        return out;
    }
    std::int64_t count(const char* table) { return std::stoll(one(std::string("SELECT count(*) FROM ") + table)); }

    // A member with names only; its id.
    std::int64_t member(const char* first = "Anna", const char* last = "Rossi") {
        return ok("crm_member_create", {{"input", {{"firstName", first}, {"lastName", last}}}})["id"].get<std::int64_t>();
    }
    // A plan; its id.
    std::int64_t plan(std::int64_t n = 1, const char* unit = "month", std::optional<std::int64_t> entries = std::nullopt,
                      std::int64_t price = 5000) {
        json in = {{"name", "Piano"}, {"priceCents", price}, {"durationN", n}, {"durationUnit", unit}};
        if (entries) in["entries"] = *entries;
        return ok("crm_plan_create", {{"input", in}})["id"].get<std::int64_t>();
    }
    // A sale on `today`; the answered view.
    json sell(std::int64_t member_id, std::int64_t plan_id, const char* start, const char* today = "2024-03-10",
              std::optional<std::int64_t> fee = std::nullopt) {
        json in = {{"memberId", member_id}, {"planId", plan_id}, {"startDate", start}};
        if (fee) in["enrollmentFeeCents"] = *fee;
        return ok("crm_subscription_sell", {{"input", in}, {"today", today}});
    }
    // An entrance visit seeded straight into the table.
    void visit(std::int64_t member_id, const char* at, const char* direction = "in") {
        sql("INSERT INTO crm_visits (member_id, at, direction, source, created_at) VALUES (" + std::to_string(member_id) +
            ", '" + at + "', '" + direction + "', 'reception', '2024-01-01T00:00:00Z')");
    }
};

}  // namespace vt::test::crm

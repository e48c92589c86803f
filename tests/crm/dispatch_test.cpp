// The dispatch table. The engine on tables of its own, with recording fake
// handlers: decoding, the row's dates and day of reference, prepare,
// answer_in, the archive's follow-up, rows waiting for a service of another
// area, rows that ignore their args, rows without a handler, a name given
// twice. The program's table: the one lookup, every row decoding its record
// first, the rows not built yet, the registration of a visit through the
// services, and the list of the rows not available yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <stdexcept>

#include "crm/areas.h"
#include "crm/args.h"
#include "crm/classes/records.h"
#include "crm/dispatch/entry.h"
#include "crm/dispatch/table.h"
#include "crm/time.h"
#include "crm/visits/records.h"
#include "crm/visits/rules.h"

namespace vt {
// Failures print the two texts.
static void PrintTo(const AppError& e, std::ostream* os) { *os << "{" << e.code << ", " << e.message << "}"; }
}  // namespace vt

namespace vt::test::crm {
namespace {

using namespace vt::crm;
using T = vt::crm::Today;

// The date in `kNow` differs from `kDay`, so a test can tell a day passed in the arguments from
// one derived from the current time.
constexpr const char* kNow = "2026-12-14T16:29:37Z";
constexpr const char* kDay = "2026-03-04";

// Dereferences the parse result unchecked, so it is meant for valid dates written in the tests.
std::int64_t day(const char* text) { return *parse_date_text(text); }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Shares its code with the error for a name that no row has; only the message tells the two apart.
// That is why the tests compare whole errors and not just codes.
AppError not_available(std::string_view name) {
    return AppError{"crm/unknown-command", "operazione non ancora disponibile: " + std::string(name)};
}

AppError bad_args(const std::string& description) {
    return AppError{"crm/invalid-input", "argomenti non validi: " + description};
}

// `label` is the argument's name as the caller writes it, and the refused text is repeated
// unchanged, even when it is empty.
AppError bad_date(const std::string& label, const std::string& text) {
    return AppError{"crm/invalid-date", "data non valida in " + label + ": \u00AB" + text + "\u00BB"};
}

// ---- valid arguments of a record: its required fields, defaults left out -------

template <class V>
json sample_value() {
    // Every string becomes a date, because a text field may be one that the row parses as a date.
    // Other text would make a sample fail before it reached the step under test. An optional gives
    // the sample of the type inside it.
    if constexpr (std::is_same_v<V, std::int64_t>) return 7;
    else if constexpr (std::is_same_v<V, std::string>) return kDay;
    else if constexpr (std::is_same_v<V, bool>) return true;
    else if constexpr (std::is_same_v<V, json>) return "any document";
    else if constexpr (rec::is_optional<V>::value) return sample_value<typename V::value_type>();
    else if constexpr (vt::crm::detail::is_vector<V>::value) return json::array();
    else if constexpr (Record<V>) {
        json out = json::object();
        // Walks the record's own field list, so a field added to a record turns up in the samples
        // without a change here.
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& field) {
                    using M = std::decay_t<decltype(std::declval<V&>().*(field.member))>;
                    // Leaves out what has a default, so the sample is the smallest object that
                    // decodes. A required field that is itself a record is filled in the same way,
                    // by recursion.
                    if (field.presence == rec::Presence::Required) out[field.name] = sample_value<M>();
                };
                (one(f), ...);
            },
            V::fields());
        return out;
    } else {
        // The condition depends on V, so it fails only if this branch is instantiated. A record
        // with a new kind of required field then stops the build instead of getting a wrong
        // sample.
        static_assert(sizeof(V) == 0, "no sample for this field");
    }
}

// ---- recording fakes ------------------------------------------------------------------

struct Call {
    // Tells which fake ran: the engine rows' fakes use 0 to 9, the faked services the constants
    // from 1000 up.
    std::size_t slot;
    json arg;
    // Stays 0 when the row has not resolved a day. The same holds for each unused place in
    // `dates`, so the tests expect 0 wherever a row declares nothing.
    std::int64_t today;
    std::array<std::int64_t, 2> dates;
    std::string now;
};
// Global because the fakes are plain functions with no state of their own. It is not emptied
// between tests, so a test that reads it clears it before the run it looks at.
std::vector<Call> g_calls;

// Numbers far above the rows' slots, so that a recorded service call can't be mistaken for a
// handler's.
constexpr std::size_t kRegisterVisit = 1000;
constexpr std::size_t kRegisterByCredential = 1001;
constexpr std::size_t kCancelFuture = 1002;

void record(std::size_t slot, json arg, const Ctx& ctx) {
    g_calls.push_back({slot, std::move(arg), ctx.today, ctx.dates, std::string(ctx.now)});
}

std::vector<std::size_t> slots_called() {
    std::vector<std::size_t> out;
    for (const auto& c : g_calls) out.push_back(c.slot);
    return out;
}

// Records the decoded record encoded again, so a test sees what the handler really got, with
// defaults filled in and `prepare` applied. The answer is the slot number, which ties the result
// of `run` to the fake that gave it.
template <std::size_t I, class Arg>
CmdResult<json> fake(const Ctx& ctx, Arg& arg) {
    record(I, encode(arg), ctx);
    return json(I);
}

// For rows that ignore their arguments: such a handler takes no record, so null is recorded in its
// place.
template <std::size_t I>
CmdResult<json> fake_any(const Ctx& ctx) {
    record(I, nullptr, ctx);
    return json(I);
}

// Returns a bare list, not JSON. Encoding it and putting it under the key "reasons" is left to the
// table, through the row's `answer_in`.
CmdResult<std::vector<std::string>> two_reasons(const Ctx&, BookingArg&) {
    return std::vector<std::string>{"subscription", "certificate"};
}
CmdResult<std::vector<std::string>> no_reasons(const Ctx&, BookingArg&) { return std::vector<std::string>{}; }

// The answer that the faked cancelling service gives next. The follow-up test sets it for each
// case and puts back success at the end, since it outlives the test.
CmdResult<void> g_follow_up_result;

void provide_cancel(Services& s) {
    // Takes a member id and not a record, so the recorded argument is a bare number. The call is
    // recorded before the answer is given, which makes a failing follow-up visible in the list
    // too.
    s.cancel_member_future_bookings = [](const Ctx& ctx, std::int64_t member) -> CmdResult<void> {
        record(kCancelFuture, member, ctx);
        return g_follow_up_result;
    };
}

// ---- a table of the engine's own ------------------------------------------------------

// One row for each rule of the engine; the rows named "unbuilt_*" have no handler.
Area engine_rows() {
    // The number in each fake is the slot that the tests expect, so the two have to change
    // together. The second template argument says how `today` is treated. "today_unread" leaves it
    // out though its record has the field, so a text that is no date passes through there. The
    // "unbuilt_*" rows repeat the rules of built ones, which lets a test compare both.
    return {
        .name = "engine",
        .rows =
            {
                write_row<Id>("none").handler(&fake<0, Id>),
                read_row<TodayOnly, T::Required>("required").handler(&fake<1, TodayOnly>),
                read_row<IdMaybeToday, T::Optional>("optional").handler(&fake<2, IdMaybeToday>),
                read_row<RangeArg, T::Required>("range")
                    .dates({&RangeArg::from, "from"}, {&RangeArg::to, "to"})
                    .handler(&fake<3, RangeArg>),
                read_row<DateArg>("date").dates({&DateArg::date, "date"}).handler(&fake<4, DateArg>),
                read_row<AnyArgs>("any").handler(&fake_any<5>),
                read_row<ListArg>("today_unread").handler(&fake<6, ListArg>),
                write_row<IdMaybeToday, T::Optional>("archive")
                    .handler(&fake<7, IdMaybeToday>)
                    .follow_up(&Services::cancel_member_future_bookings, "cancel_member_future_bookings"),
                read_row<VisitsOfArg>("limit").prepare(&default_visit_limit).handler(&fake<8, VisitsOfArg>),
                read_row<BookingArg, T::Required>("two_reasons").answer_in("reasons").handler(&two_reasons),
                read_row<BookingArg, T::Required>("no_reasons").answer_in("reasons").handler(&no_reasons),
                write_row<Id>("needs")
                    .needs(&Services::delete_member_bookings, "delete_member_bookings")
                    .handler(&fake<9, Id>),
                read_row<Id>("throws").handler(+[](const Ctx&, Id&) -> CmdResult<json> {
                    // Stands for an unexpected failure inside a handler. The text comes back in
                    // the error that the table makes of it.
                    throw std::runtime_error("guasto");
                }),

                read_row<RangeArg, T::Required>("unbuilt_range").dates({&RangeArg::from, "from"}, {&RangeArg::to, "to"}),
                write_row<IdMaybeToday, T::Optional>("unbuilt_optional"),
                read_row<AnyArgs>("unbuilt_any"),
                write_row<IdMaybeToday, T::Optional>("unbuilt_archive")
                    .follow_up(&Services::cancel_member_future_bookings, "cancel_member_future_bookings"),
                read_row<VisitsOfArg>("unbuilt_limit").prepare(&default_visit_limit),
            },
    };
}

const Table& engine_table() {
    // Built on first use and then shared by the tests, which only read it. The "bookings" area has
    // no rows and exists to provide the cancelling service. Nothing provides
    // `delete_member_bookings`, so the row "needs" stays unavailable here on purpose.
    static const Table t{[] {
        std::vector<Area> areas;
        areas.push_back(engine_rows());
        areas.push_back({.name = "bookings", .rows = {}, .provide = &provide_cancel});
        return areas;
    }()};
    return t;
}

// ---- the program's rows ------------------------------------------------------------------

// The program's areas with every handler left out: each row decodes, parses
// its dates and runs its prepare as it will once its handler is there.
const Table& declared_table() {
    static const Table t{[] {
        // The handlers are removed before the table is built from the areas, so a test can run
        // each row without a database and without changing `program_table()`.
        auto areas = program_areas();
        for (auto& area : areas)
            for (auto& row : area.rows) row.handler = false;
        return areas;
    }()};
    return t;
}

// `expected` is contained in `got`: every key of an object, recursively.
bool contains(const json& expected, const json& got) {
    // Anything but an object has to match exactly, arrays included, and an expected null matches
    // only null. An expected empty object matches any object, as extra keys in `got` are ignored.
    if (!expected.is_object()) return expected == got;
    if (!got.is_object()) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (!got.contains(it.key()) || !contains(it.value(), got[it.key()])) return false;
    return true;
}

// ---- the engine ---------------------------------------------------------------------------

TEST(CrmDispatchEngine, EachRowReachesItsHandlerWithItsRecordAndDays) {
    const std::int64_t given = day(kDay);
    const std::int64_t of_now = day("2026-12-14");
    struct Case {
        const char* cmd;
        json args;
        std::size_t slot;
        json seen;  // contained in the record the handler got
        std::int64_t today;
        std::array<std::int64_t, 2> dates;
    };
    // The same record is given as an object and as an array in field order. A missing `today` and
    // a null one both fall back to the date of `kNow`, 2026-12-14. The row "date" declares one
    // date, so its second place stays 0.
    const Case cases[] = {
        {"none", json{{"id", 7}}, 0, json{{"id", 7}}, 0, {}},
        {"none", json::array({7}), 0, json{{"id", 7}}, 0, {}},
        {"required", json{{"today", kDay}}, 1, json{{"today", kDay}}, given, {}},
        {"optional", json{{"id", 3}}, 2, json{{"id", 3}}, of_now, {}},
        {"optional", json{{"id", 3}, {"today", nullptr}}, 2, json{{"id", 3}}, of_now, {}},
        {"optional", json{{"id", 3}, {"today", "2026-01-31"}}, 2, json{{"today", "2026-01-31"}}, day("2026-01-31"), {}},
        {"range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", kDay}}, 3,
         json{{"from", "2024-01-01"}, {"to", "2025-02-04"}}, given, {day("2024-01-01"), day("2025-02-04")}},
        {"date", json{{"date", "2024-02-29"}}, 4, json{{"date", "2024-02-29"}}, 0, {day("2024-02-29"), 0}},
        {"any", json::array({1, "whatever"}), 5, nullptr, 0, {}},
        {"any", nullptr, 5, nullptr, 0, {}},
        {"today_unread", json{{"today", "xyz"}}, 6, json{{"today", "xyz"}, {"includeArchived", false}}, 0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.cmd) + " " + k.args.dump());
        g_calls.clear();
        auto r = engine_table().run(nullptr, k.cmd, k.args, kNow);
        ASSERT_TRUE(r) << r.error().code << " " << r.error().message;
        EXPECT_EQ(*r, json(k.slot));
        // Checked before the first element is read, and it also shows that no second handler or
        // service ran.
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].slot, k.slot);
        EXPECT_TRUE(contains(k.seen, g_calls[0].arg)) << g_calls[0].arg.dump();
        EXPECT_EQ(g_calls[0].today, k.today);
        EXPECT_EQ(g_calls[0].dates, k.dates);
        // The time text reaches the handler as it was given to `run`. Only the day is derived from
        // it, and only for rows that ask for one.
        EXPECT_EQ(g_calls[0].now, kNow);
    }
}

TEST(CrmDispatchEngine, DecodingThenDatesThenTheHandlerBuiltOrNot) {
    struct Case {
        const char* cmd;
        json args;
        AppError expected;
    };
    // The same faulty "range" arguments are mended one field at a time, which shows the order of
    // the checks: the record's shape, then `from`, `to` and `today`. "unbuilt_range" has to give
    // the same errors up to the point where its handler is missing. A missing `id` is reported
    // before a bad `today`, and "None" shows that names are case-sensitive.
    const Case cases[] = {
        {"range", nullptr, bad_args("invalid type: null, expected struct RangeArg")},
        {"range", json{{"from", "2024-02-30"}, {"to", "x"}, {"today", "y"}}, bad_date("from", "2024-02-30")},
        {"range", json{{"from", "2024-01-01"}, {"to", "x"}, {"today", "y"}}, bad_date("to", "x")},
        {"range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "y"}}, bad_date("today", "y")},
        {"unbuilt_range", nullptr, bad_args("invalid type: null, expected struct RangeArg")},
        {"unbuilt_range", json{{"from", "2024-02-30"}, {"to", "x"}, {"today", "y"}}, bad_date("from", "2024-02-30")},
        {"unbuilt_range", json{{"from", "2024-01-01"}, {"to", "x"}, {"today", "y"}}, bad_date("to", "x")},
        {"unbuilt_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "y"}}, bad_date("today", "y")},
        {"unbuilt_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "2024-02-29"}},
         not_available("unbuilt_range")},
        {"unbuilt_range", json::array({"2024-01-01", "2024-13-01", "2024-01-01"}), bad_date("to", "2024-13-01")},
        {"unbuilt_range", json::array({"2024-01-01", "2024-01-02"}),
         bad_args("invalid length 2, expected struct RangeArg with 3 elements")},
        {"optional", json{{"id", 1}, {"today", "2026-1-05"}}, bad_date("today", "2026-1-05")},
        {"unbuilt_optional", json{{"id", 1}, {"today", ""}}, bad_date("today", "")},
        {"unbuilt_optional", json{{"id", 1}}, not_available("unbuilt_optional")},
        {"unbuilt_optional", json{{"today", "bad"}}, bad_args("missing field `id`")},
        {"date", json{{"date", nullptr}}, bad_args("invalid type: null, expected a string")},
        {"today_unread", json{{"today", 5}}, bad_args("invalid type: integer `5`, expected a string")},
        {"unbuilt_any", nullptr, not_available("unbuilt_any")},
        {"unbuilt_any", "x", not_available("unbuilt_any")},
        // the archive's day is resolved only after the archive, which is not there
        {"unbuilt_archive", json{{"id", 1}, {"today", "2024-02-30"}}, not_available("unbuilt_archive")},
        {"unbuilt_limit", json::array({7}), bad_args("invalid length 1, expected struct VisitsOfArg with 2 elements")},
        {"unbuilt_limit", json{{"memberId", 9}}, not_available("unbuilt_limit")},
        {"nope", nullptr, AppError{"crm/unknown-command", "operazione sconosciuta: nope"}},
        {"None", json{{"id", 7}}, AppError{"crm/unknown-command", "operazione sconosciuta: None"}},
    };
    // Cleared once for all the cases, not for each one, because the check after the loop is that
    // none of them reached a handler.
    g_calls.clear();
    for (const auto& k : cases) {
        auto r = engine_table().run(nullptr, k.cmd, k.args, kNow);
        ASSERT_FALSE(r) << k.cmd << " " << k.args.dump();
        EXPECT_EQ(r.error(), k.expected) << k.cmd << " " << k.args.dump();
    }
    EXPECT_TRUE(g_calls.empty());  // no handler ran
}

TEST(CrmDispatchEngine, TheFollowUpRunsAfterTheHandlerWithItsDay) {
    struct Case {
        json args;
        CmdResult<void> follow_up;
        std::vector<std::size_t> slots;  // what ran, in order
        std::optional<AppError> error;
        std::int64_t follow_up_day;
    };
    const std::size_t archive = 7;
    // A day of 0 marks the cases where the follow-up is not reached; it is not compared there. In
    // the last case the missing `id` stops the call before the archive, so the bad day in the same
    // arguments goes unnoticed.
    const Case cases[] = {
        {json{{"id", 4}}, {}, {archive, kCancelFuture}, std::nullopt, day("2026-12-14")},
        {json{{"id", 4}, {"today", nullptr}}, {}, {archive, kCancelFuture}, std::nullopt, day("2026-12-14")},
        {json{{"id", 4}, {"today", "2026-01-31"}}, {}, {archive, kCancelFuture}, std::nullopt, day("2026-01-31")},
        // a bad day is found after the archive ran; the entry rolls it back
        {json{{"id", 4}, {"today", "2026-02-30"}}, {}, {archive}, bad_date("today", "2026-02-30"), 0},
        {json{{"id", 4}}, std::unexpected(AppError{"db/io", "x"}), {archive, kCancelFuture}, AppError{"db/io", "x"},
         day("2026-12-14")},
        {json{{"today", "2026-02-30"}}, {}, {}, bad_args("missing field `id`"), 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.dump());
        g_calls.clear();
        g_follow_up_result = k.follow_up;
        auto r = engine_table().run(nullptr, "archive", k.args, kNow);
        // Compared before the result, so a case that ends in an error still shows what ran before
        // it, and in which order.
        EXPECT_EQ(slots_called(), k.slots);
        if (k.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *k.error);
        } else {
            ASSERT_TRUE(r);
            // The caller gets the archive's own answer. The follow-up has no value to give, only
            // success or an error that replaces the answer.
            EXPECT_EQ(*r, json(archive));
        }
        if (g_calls.size() == 2) {
            EXPECT_EQ(g_calls[0].today, 0);  // not resolved before the archive
            // The service gets the record's `id`, here 4, as the member whose future bookings are
            // cancelled.
            EXPECT_EQ(g_calls[1].arg, 4);
            EXPECT_EQ(g_calls[1].today, k.follow_up_day);
            EXPECT_EQ(g_calls[1].now, kNow);
        }
    }
    // Back to success, so that no later run of the "archive" row inherits the error of the last
    // cases.
    g_follow_up_result = {};
}

TEST(CrmDispatchEngine, ARowWaitsForEveryServiceItNeeds) {
    // The same rows without the area that provides the cancelling.
    std::vector<Area> areas;
    // The provider is left out on purpose. The rows are the same as in `engine_table()`, so a
    // difference in `available` can only come from the missing service.
    areas.push_back(engine_rows());
    const Table t{std::move(areas)};
    const Row* archive = t.find("archive");
    const Row* needs = t.find("needs");
    ASSERT_NE(archive, nullptr);
    ASSERT_NE(needs, nullptr);
    // Having a handler and being available are separate: a row with a handler still counts as
    // unavailable while one of its services is missing.
    EXPECT_TRUE(archive->handler);
    EXPECT_FALSE(archive->available);
    // The row names the service only in its `follow_up`, so this shows that a follow-up is listed
    // among the needs without being declared a second time.
    ASSERT_EQ(archive->needs.size(), 1u);
    EXPECT_EQ(archive->needs[0].label, "cancel_member_future_bookings");
    EXPECT_TRUE(needs->handler);
    EXPECT_FALSE(needs->available);  // nobody provides delete_member_bookings
    EXPECT_FALSE(engine_table().find("needs")->available);
    EXPECT_TRUE(engine_table().find("archive")->available);
    EXPECT_TRUE(engine_table().find("none")->available);
    EXPECT_FALSE(engine_table().find("unbuilt_any")->available);

    g_calls.clear();
    // An archive without its follow-up would leave the future bookings in place, so the row is
    // refused as a whole before its handler starts. "needs" uses its service inside the handler
    // and is held back in the same way.
    for (const char* name : {"archive", "needs"}) {
        auto r = t.run(nullptr, name, json{{"id", 3}}, kNow);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), not_available(name));
        // decoding still comes first
        auto bad = t.run(nullptr, name, json{{"id", "3"}}, kNow);
        EXPECT_EQ(bad.error(), bad_args("invalid type: string \"3\", expected i64"));
    }
    EXPECT_TRUE(g_calls.empty());  // no handler ran
}

TEST(CrmDispatchEngine, PrepareEditsTheRecordBeforeTheHandler) {
    struct Case {
        json args;
        json limit;
    };
    // Only a missing or null limit becomes 20. The values 0 and -1 were given by the caller and go
    // on unchanged, so `prepare` fills a gap and does not check a range.
    const Case cases[] = {
        {json{{"memberId", 9}}, 20},
        {json{{"memberId", 9}, {"limit", nullptr}}, 20},
        {json{{"memberId", 9}, {"limit", 5}}, 5},
        {json{{"memberId", 9}, {"limit", 0}}, 0},
        {json{{"memberId", 9}, {"limit", -1}}, -1},
        {json::array({9, nullptr}), 20},
    };
    for (const auto& k : cases) {
        g_calls.clear();
        auto r = engine_table().run(nullptr, "limit", k.args, kNow);
        ASSERT_TRUE(r) << k.args.dump();
        ASSERT_EQ(g_calls.size(), 1u);
        // The whole record is compared, so a `prepare` that touched `memberId` would fail here as
        // well.
        EXPECT_EQ(g_calls[0].arg, (json{{"memberId", 9}, {"limit", k.limit}})) << k.args.dump();
    }
}

TEST(CrmDispatchEngine, AnswerInWrapsTheEncodedResult) {
    // The handlers ignore the booking, but the row decodes it and needs its `today`, so the
    // arguments have to be complete and valid.
    const json args = sample_value<BookingArg>();
    // An empty list stays a list: the caller finds [] under the key, not null and not a missing
    // key.
    EXPECT_EQ(engine_table().run(nullptr, "no_reasons", args, kNow)->dump(), R"({"reasons":[]})");
    EXPECT_EQ(engine_table().run(nullptr, "two_reasons", args, kNow)->dump(),
              R"({"reasons":["subscription","certificate"]})");
}

TEST(CrmDispatchEngine, AThrowingHandlerIsAnswered) {
    auto r = engine_table().run(nullptr, "throws", json{{"id", 1}}, kNow);
    ASSERT_FALSE(r);
    // The exception's text is kept and wrapped as an I/O error of the store, so a caller sees the
    // same kind of error as for a failed read or write.
    EXPECT_EQ(r.error(), crm_error_from_store(store::StoreError::io("guasto")));
}

// The two handlers give different answers, so the result of "b" shows which of its two rows was
// kept.
CmdResult<json> first(const Ctx&, Id&) { return json("first"); }
CmdResult<json> second(const Ctx&, Id&) { return json("second"); }

TEST(CrmDispatchEngine, ANameOfTwoRowsIsAProblemAndTheFirstRowStays) {
    std::vector<Area> areas;
    // "b" is given before "a", so the sorted names below come from the table and not from the
    // order of the areas.
    areas.push_back({.name = "one", .rows = {read_row<Id>("b").handler(&first), read_row<Id>("a").handler(&first)}});
    areas.push_back({.name = "two", .rows = {write_row<Id>("b").handler(&second), read_row<Id>("c").handler(&second)}});
    const Table t{std::move(areas)};
    ASSERT_EQ(t.problems().size(), 1u);
    // The clash is written down for a test to find, naming the row and both areas, while the table
    // stays usable.
    EXPECT_EQ(t.problems()[0], "b: a row of one and one of two");
    std::vector<std::string> names;
    for (const auto& row : t.rows()) names.emplace_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    // The second "b" is a write row. Read access here and the answer "first" below show that the
    // first row was kept whole, with nothing mixed in from the second.
    EXPECT_EQ(t.find("b")->access, Access::Read);
    EXPECT_EQ(*t.run(nullptr, "b", json{{"id", 1}}, kNow), json("first"));
}

// ---- the program's table ---------------------------------------------------------------

TEST(CrmProgramTable, OneLookupFindsEachNameAndNothingElse) {
    const Table& t = program_table();
    EXPECT_TRUE(t.problems().empty()) << joined({t.problems().begin(), t.problems().end()});
    const Row* previous = nullptr;
    for (const auto& row : t.rows()) {
        // Addresses are compared, not just names: the lookup has to give the row inside the table,
        // not a copy. The next line asks the same of the free function, which ties it to this one
        // table.
        EXPECT_EQ(t.find(row.name), &row) << row.name;
        EXPECT_EQ(find_sub_command(row.name), &row) << row.name;
        if (previous) {
            EXPECT_LT(previous->name, row.name);  // byte order, each name once
        }
        previous = &row;
        // Builds near misses from each name: other case, a space at either end, the last letter
        // cut, an added s and an added NUL. The NUL is part of the std::string's length, so a
        // lookup that compared C strings would wrongly find the row. As a consequence, a new row
        // may not be named like another one plus an s or minus its last letter, or this test
        // fails.
        std::string upper(row.name);
        for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& miss : {upper, std::string(row.name) + " ", " " + std::string(row.name),
                                        std::string(row.name.substr(0, row.name.size() - 1)),
                                        std::string(row.name) + "s", std::string(row.name) + '\0'})
            EXPECT_EQ(t.find(miss), nullptr) << miss;
    }
    // Covers the empty name, bare prefixes, a name from outside this table and a byte beyond
    // ASCII, which must sort and compare without trouble.
    for (const char* miss : {"", "crm_", "crm", "db_get", "\xff"}) EXPECT_EQ(t.find(miss), nullptr) << miss;
}

TEST(CrmProgramTable, EveryRowDecodesItsRecordFirst) {
    // A string is no record of any row; the rows that ignore their args
    // answer as rows without a handler.
    for (const auto& row : declared_table().rows()) {
        SCOPED_TRACE(row.name);
        auto r = declared_table().run(nullptr, row, "x", kNow);
        ASSERT_FALSE(r);
        // An empty record name marks a row that ignores its arguments. Such a row is not tried on
        // the program's own table: nothing would stop the call before a built handler ran with the
        // null passed here in place of a database.
        if (row.record.empty()) {
            EXPECT_EQ(r.error(), not_available(row.name));
        } else {
            EXPECT_EQ(r.error(), bad_args("invalid type: string \"x\", expected struct " + std::string(row.record)));
            // the program's own row answers the same, built or not
            auto own = program_table().run(nullptr, row.name, "x", kNow);
            // The own row can be run with null because decoding fails before its handler is
            // reached.
            EXPECT_EQ(own.error(), r.error());
        }
    }
}

TEST(CrmProgramTable, DecodingThenDatesThenTheMissingHandler) {
    struct Case {
        const char* cmd;
        json args;
        AppError expected;
    };
    // The cases also fix which rows read `today`: "xyz" is ignored by the room and instructor
    // lists but refused by the course list. Fields that the table does not check are passed over:
    // for `crm_lesson_get` the bad `occurrenceDate` goes unmentioned and `today` is reported, and
    // the scope "One" of `crm_series_delete` does not matter either. For `crm_import` a null
    // `data` counts as present, and only a missing one is an error.
    const Case cases[] = {
        {"crm_agenda_range", nullptr, bad_args("invalid type: null, expected struct RangeArg")},
        {"crm_agenda_range", json{{"from", "2024-02-30"}, {"to", "x"}, {"today", "y"}}, bad_date("from", "2024-02-30")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "x"}, {"today", "y"}}, bad_date("to", "x")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "y"}}, bad_date("today", "y")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "2024-02-29"}},
         not_available("crm_agenda_range")},
        {"crm_agenda_conflicts", json::array({"2024-01-01", "2024-13-01", "2024-01-01"}), bad_date("to", "2024-13-01")},
        {"crm_agenda_conflicts", json::array({"2024-01-01", "2024-01-02"}),
         bad_args("invalid length 2, expected struct RangeArg with 3 elements")},
        {"crm_visits_day", json{{"date", "2026-02-30"}}, bad_date("date", "2026-02-30")},
        {"crm_visits_day", json{{"date", nullptr}}, bad_args("invalid type: null, expected a string")},
        {"crm_room_list", json{{"today", "xyz"}}, not_available("crm_room_list")},
        {"crm_instructor_list", json{{"today", "xyz"}}, not_available("crm_instructor_list")},
        {"crm_course_list", json{{"today", "xyz"}}, bad_date("today", "xyz")},
        {"crm_course_list", json::object(), not_available("crm_course_list")},
        {"crm_room_list", json::array(), not_available("crm_room_list")},
        {"crm_room_list", nullptr, bad_args("invalid type: null, expected struct ListArg")},
        {"crm_room_list", json{{"today", 5}}, bad_args("invalid type: integer `5`, expected a string")},
        {"crm_room_list", json{{"includeArchived", nullptr}}, bad_args("invalid type: null, expected a boolean")},
        {"crm_lesson_get", json{{"seriesId", 1}, {"occurrenceDate", "bad"}, {"today", "worse"}}, bad_date("today", "worse")},
        {"crm_series_update", json{{"id", 1}, {"input", sample_value<SeriesInput>()}, {"scope", "one"}},
         not_available("crm_series_update")},
        {"crm_series_update", json{{"id", 1}, {"input", sample_value<SeriesInput>()}, {"scope", "one"}, {"today", nullptr}},
         not_available("crm_series_update")},
        {"crm_series_delete", json{{"id", 1}, {"scope", "One"}, {"today", "2024-02-30"}}, bad_date("today", "2024-02-30")},
        {"crm_member_appointments", json{{"memberId", 1}}, bad_args("missing field `today`")},
        {"crm_booking_delete", json{{"id", 1}, {"today", "2026-1-05"}}, bad_date("today", "2026-1-05")},
        {"crm_booking_cancel", json{{"id", 1}, {"today", ""}}, bad_date("today", "")},
        {"crm_bookings_to_notify", json::array({"2026-01-05T00:00"}), bad_date("today", "2026-01-05T00:00")},
        {"crm_booking_check", sample_value<BookingArg>(), not_available("crm_booking_check")},
        // the archive's day is resolved only after the archive, which is not there
        {"crm_member_archive", json{{"id", 1}, {"today", "2024-02-30"}}, not_available("crm_member_archive")},
        {"crm_member_delete", json{{"id", 1}}, not_available("crm_member_delete")},
        {"crm_member_delete", json{{"id", "1"}}, bad_args("invalid type: string \"1\", expected i64")},
        {"crm_member_visits", json::array({7}), bad_args("invalid length 1, expected struct VisitsOfArg with 2 elements")},
        {"crm_member_visits", json{{"memberId", 9}}, not_available("crm_member_visits")},
        {"crm_devices_list", nullptr, not_available("crm_devices_list")},
        {"crm_export", "x", not_available("crm_export")},
        {"crm_import", json{{"data", nullptr}}, not_available("crm_import")},
        {"crm_import", json::object(), bad_args("missing field `data`")},
        {"crm_settings_set", json{{"settings", {{"enrollmentFeeCents", 1}}}, {"today", "2026-02-30"}},
         bad_date("today", "2026-02-30")},
    };
    for (const auto& k : cases) {
        auto r = declared_table().run(nullptr, k.cmd, k.args, kNow);
        ASSERT_FALSE(r) << k.cmd << " " << k.args.dump();
        EXPECT_EQ(r.error(), k.expected) << k.cmd << " " << k.args.dump();
    }
    // A name without a row has its own message, so "not built yet" and "no such operation" stay
    // apart for the same code.
    auto unknown = declared_table().run(nullptr, "crm_nope", nullptr, kNow);
    EXPECT_EQ(unknown.error(), (AppError{"crm/unknown-command", "operazione sconosciuta: crm_nope"}));
}

TEST(CrmProgramTable, AnUnavailableDatabaseComesFirst) {
    // A database that was not opened, with just the path and the reason that the message has to
    // repeat.
    store::Db unopened;
    unopened.path = "/dati/studio.db";
    unopened.reason = "motivo";
    for (const char* cmd : {"crm_booking_create", "crm_agenda_range", "crm_devices_list"}) {
        // The arguments would fail to decode for the two rows that have a record. Getting the
        // database error for all three shows that it is checked before the arguments are looked
        // at.
        auto r = vt::crm::crm(unopened, cmd, "not even a record", [] { return std::chrono::system_clock::now(); });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (AppError{"db/unavailable", "database non disponibile (/dati/studio.db): motivo"}));
    }
}

void provide_registration(Services& s) {
    s.register_visit = [](const Ctx& ctx, std::int64_t member, const std::string& source,
                          const std::string& at) -> CmdResult<json> {
        // The member, source and time are recorded under the same names as the arguments, so a
        // case can list what it expects in the caller's terms.
        record(kRegisterVisit, json{{"memberId", member}, {"source", source}, {"at", at}}, ctx);
        return json("by member");
    };
    s.register_visit_by_credential = [](const Ctx& ctx, const Credential& c, const std::string& source,
                                        const std::string& at) -> CmdResult<json> {
        // The kind of credential becomes the key, so a code passed on as a PIN would show up as a
        // different record.
        const char* kind = c.kind == Credential::Kind::Code ? "code" : "pin";
        record(kRegisterByCredential, json{{kind, c.text}, {"source", source}, {"at", at}}, ctx);
        return json("by credential");
    };
}

// The program's areas and a visits area that offers the two registrations.
const Table& registering_table() {
    // The extra area comes last because the program's visits area sets the same two services. The
    // test relies on the fakes being the ones in place when the row runs.
    static const Table t{[] {
        auto areas = program_areas();
        areas.push_back({.name = "registrations", .rows = {}, .provide = &provide_registration});
        return areas;
    }()};
    return t;
}

TEST(CrmProgramTable, VisitRegistrationTakesExactlyOneIdentifier) {
    const AppError one{"crm/invalid-input", "serve uno solo fra memberId, code e pin"};
    const std::string at = "2026-03-04T18:05:09";
    struct Case {
        json args;
        std::optional<std::size_t> slot;
        json seen;
        std::optional<AppError> error;
    };
    // Null counts as not given, so a `memberId` with a null `code` is one identifier. An empty
    // code counts as given and goes to the lookup. In the array form the fields are `memberId`,
    // `code`, `pin`, `source` and `at`, and leaving one out is a decoding error, not a missing
    // identifier.
    const Case cases[] = {
        {json{{"memberId", 12}, {"code", nullptr}, {"source", "reception"}, {"at", at}}, kRegisterVisit,
         json{{"memberId", 12}, {"source", "reception"}, {"at", at}}, std::nullopt},
        {json{{"memberId", 5}, {"pin", nullptr}, {"source", "reception"}, {"at", at}}, kRegisterVisit,
         json{{"memberId", 5}, {"source", "reception"}, {"at", at}}, std::nullopt},
        {json{{"code", "vtz1:ABC"}, {"source", "qr"}, {"at", at}}, kRegisterByCredential,
         json{{"code", "vtz1:ABC"}, {"source", "qr"}, {"at", at}}, std::nullopt},
        {json{{"pin", "012345"}, {"source", "pin"}, {"at", at}}, kRegisterByCredential,
         json{{"pin", "012345"}, {"source", "pin"}, {"at", at}}, std::nullopt},
        {json{{"code", ""}, {"source", "qr"}, {"at", at}}, kRegisterByCredential,
         json{{"code", ""}, {"source", "qr"}, {"at", at}}, std::nullopt},
        {json::array({nullptr, nullptr, "777777", "pin", at}), kRegisterByCredential,
         json{{"pin", "777777"}, {"source", "pin"}, {"at", at}}, std::nullopt},
        {json{{"memberId", 5}, {"pin", "123456"}, {"source", "reception"}, {"at", at}}, std::nullopt, nullptr, one},
        {json{{"memberId", 5}, {"code", "x"}, {"pin", "1"}, {"source", "qr"}, {"at", at}}, std::nullopt, nullptr, one},
        {json{{"source", "reception"}, {"at", at}}, std::nullopt, nullptr, one},
        {json::array({nullptr, nullptr, nullptr, "qr", at}), std::nullopt, nullptr, one},
        {json::array({nullptr, nullptr, "qr", at}), std::nullopt, nullptr,
         bad_args("invalid length 4, expected struct VisitArg with 5 elements")},
        {json{{"memberId", 5}, {"source", "qr"}, {"at", nullptr}}, std::nullopt, nullptr,
         bad_args("invalid type: null, expected a string")},
    };
    // Checked first, since an unavailable row would answer every valid case with the same error
    // and hide the cause.
    ASSERT_TRUE(registering_table().find("crm_visit_register")->available);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.dump());
        g_calls.clear();
        auto r = registering_table().run(nullptr, "crm_visit_register", k.args, kNow);
        if (k.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *k.error);
            EXPECT_TRUE(g_calls.empty());
            // the program's own row answers the same before any service runs
            auto own = program_table().run(nullptr, "crm_visit_register", k.args, kNow);
            // With these arguments the own row stops before it needs a database, so null can be
            // passed to it too. The valid cases are run only with the fakes.
            EXPECT_EQ(own.error(), *k.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].slot, *k.slot);
        EXPECT_EQ(g_calls[0].arg, k.seen);
        EXPECT_EQ(g_calls[0].now, kNow);
        // The handler passes the service's answer on unchanged, so the text tells which of the two
        // was called.
        EXPECT_EQ(*r, json(*k.slot == kRegisterVisit ? "by member" : "by credential"));
    }
    // the visits area provides both services to the program's own row
    EXPECT_TRUE(program_table().find("crm_visit_register")->available);
}

// Information for whoever builds the next areas, not a check: the rows of
// the program's table that are not available yet, by area, with what each
// still lacks.
TEST(CrmProgramTable, PrintsTheRowsNotAvailableYet) {
    // Holds pointers into the program's table, so sorting moves pointers and leaves the table's
    // own order, on which its rows were checked above, as it is.
    std::vector<const Row*> waiting;
    for (const auto& row : program_table().rows())
        if (!row.available) waiting.push_back(&row);
    // The rows arrive sorted by name. A stable sort by area keeps that order inside each area, so
    // the printed list is sorted by both.
    std::stable_sort(waiting.begin(), waiting.end(), [](const Row* a, const Row* b) { return a->area < b->area; });
    std::cout << "CRM sub-commands not available yet:\n";
    for (const Row* row : waiting) {
        std::string lacks;
        if (!row->handler) lacks = "its handler";
        // A row can lack several things at once, so they are joined: a row without handler and
        // with one missing service prints "its handler, the service" followed by that service's
        // label. Each need is asked against the services the program's areas really provide.
        for (const auto& need : row->needs)
            if (!need.provided(program_table().services()))
                lacks += (lacks.empty() ? "the service " : ", the service ") + need.label;
        std::cout << "  " << row->area << "/rows.cpp  " << row->name << "  (" << lacks << ")\n";
    }
}

}  // namespace
}  // namespace vt::test::crm

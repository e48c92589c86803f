// The dispatch table. The engine on tables of its own, with recording fake
// handlers: decoding, the row's dates and day of reference, prepare,
// answer_in, the archive's follow-up, rows that ignore their args, and the
// table's problems (a row without its handler or a service it needs, a name
// given twice). The program's table: the one lookup and no problem, and on
// its rows with fake handlers every row decoding its record first and the
// order of decoding, dates and handler; the registration of a visit through
// the services.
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

constexpr const char* kNow = "2026-12-14T16:29:37Z";
constexpr const char* kDay = "2026-03-04";

std::int64_t day(const char* text) { return *parse_date_text(text); }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

AppError unknown(std::string_view name) {
    return AppError{"crm/unknown-command", "operazione sconosciuta: " + std::string(name)};
}

AppError bad_args(const std::string& description) {
    return AppError{"crm/invalid-input", "argomenti non validi: " + description};
}

AppError bad_date(const std::string& label, const std::string& text) {
    return AppError{"crm/invalid-date", "data non valida in " + label + ": \u00AB" + text + "\u00BB"};
}

// ---- valid arguments of a record: its required fields, defaults left out -------

template <class V>
json sample_value() {
    if constexpr (std::is_same_v<V, std::int64_t>) return 7;
    else if constexpr (std::is_same_v<V, std::string>) return kDay;
    else if constexpr (std::is_same_v<V, bool>) return true;
    else if constexpr (std::is_same_v<V, json>) return "any document";
    else if constexpr (rec::is_optional<V>::value) return sample_value<typename V::value_type>();
    else if constexpr (vt::crm::detail::is_vector<V>::value) return json::array();
    else if constexpr (Record<V>) {
        json out = json::object();
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& field) {
                    using M = std::decay_t<decltype(std::declval<V&>().*(field.member))>;
                    if (field.presence == rec::Presence::Required) out[field.name] = sample_value<M>();
                };
                (one(f), ...);
            },
            V::fields());
        return out;
    } else {
        static_assert(sizeof(V) == 0, "no sample for this field");
    }
}

// ---- recording fakes ------------------------------------------------------------------

struct Call {
    std::size_t slot;
    json arg;
    std::int64_t today;
    std::array<std::int64_t, 2> dates;
    std::string now;
};
std::vector<Call> g_calls;

constexpr std::size_t kRegisterVisit = 1000;
constexpr std::size_t kRegisterByCredential = 1001;
constexpr std::size_t kCancelFuture = 1002;
constexpr std::size_t kDeleteBookings = 1003;
constexpr std::size_t kProgramRow = 1004;  // a fake in place of a program row's handler

void record(std::size_t slot, json arg, const Ctx& ctx) {
    g_calls.push_back({slot, std::move(arg), ctx.today, ctx.dates, std::string(ctx.now)});
}

std::vector<std::size_t> slots_called() {
    std::vector<std::size_t> out;
    for (const auto& c : g_calls) out.push_back(c.slot);
    return out;
}

template <std::size_t I, class Arg>
CmdResult<json> fake(const Ctx& ctx, Arg& arg) {
    record(I, encode(arg), ctx);
    return json(I);
}

template <std::size_t I>
CmdResult<json> fake_any(const Ctx& ctx) {
    record(I, nullptr, ctx);
    return json(I);
}

CmdResult<std::vector<std::string>> two_reasons(const Ctx&, BookingArg&) {
    return std::vector<std::string>{"subscription", "certificate"};
}
CmdResult<std::vector<std::string>> no_reasons(const Ctx&, BookingArg&) { return std::vector<std::string>{}; }

CmdResult<void> g_follow_up_result;

void provide_bookings(Services& s) {
    s.cancel_member_future_bookings = [](const Ctx& ctx, std::int64_t member) -> CmdResult<void> {
        record(kCancelFuture, member, ctx);
        return g_follow_up_result;
    };
    s.delete_member_bookings = [](const Ctx& ctx, std::int64_t member) -> CmdResult<void> {
        record(kDeleteBookings, member, ctx);
        return {};
    };
}

// ---- a table of the engine's own ------------------------------------------------------

// One row for each rule of the engine.
Area engine_rows() {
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
                    throw std::runtime_error("guasto");
                }),
            },
    };
}

const Table& engine_table() {
    static const Table t{[] {
        std::vector<Area> areas;
        areas.push_back(engine_rows());
        areas.push_back({.name = "bookings", .rows = {}, .provide = &provide_bookings});
        return areas;
    }()};
    return t;
}

// ---- the program's rows ------------------------------------------------------------------

// The program's rows, each with a fake in place of its handler that records
// {"row": name, "record": the decoded record} and answers the row's name;
// the follow-up's service is a fake too. Each row decodes, parses its dates,
// runs its prepare and its follow-up as the program's own.
const Table& fakes_table() {
    static const Table t{[] {
        auto areas = program_areas();
        for (auto& area : areas)
            for (auto& row : area.rows)
                row.run = row.run_with([name = row.name](const Ctx& ctx, const json& arg) -> CmdResult<json> {
                    record(kProgramRow, json{{"row", name}, {"record", arg}}, ctx);
                    return json(name);
                });
        areas.push_back({.name = "fakes", .rows = {}, .provide = &provide_bookings});
        return areas;
    }()};
    return t;
}

// `expected` is contained in `got`: every key of an object, recursively.
bool contains(const json& expected, const json& got) {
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
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].slot, k.slot);
        EXPECT_TRUE(contains(k.seen, g_calls[0].arg)) << g_calls[0].arg.dump();
        EXPECT_EQ(g_calls[0].today, k.today);
        EXPECT_EQ(g_calls[0].dates, k.dates);
        EXPECT_EQ(g_calls[0].now, kNow);
    }
}

TEST(CrmDispatchEngine, DecodingThenDatesThenPrepareThenTheHandler) {
    struct Case {
        const char* cmd;
        json args;
        std::vector<std::size_t> ran;  // the handlers that ran, in order
        std::optional<AppError> error;  // none: the last handler's answer
    };
    const Case cases[] = {
        {"range", nullptr, {}, bad_args("invalid type: null, expected struct RangeArg")},
        {"range", json{{"from", "2024-02-30"}, {"to", "x"}, {"today", "y"}}, {}, bad_date("from", "2024-02-30")},
        {"range", json{{"from", "2024-01-01"}, {"to", "x"}, {"today", "y"}}, {}, bad_date("to", "x")},
        {"range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "y"}}, {}, bad_date("today", "y")},
        {"range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "2024-02-29"}}, {3}, std::nullopt},
        {"range", json::array({"2024-01-01", "2024-13-01", "2024-01-01"}), {}, bad_date("to", "2024-13-01")},
        {"range", json::array({"2024-01-01", "2024-01-02"}), {},
         bad_args("invalid length 2, expected struct RangeArg with 3 elements")},
        {"optional", json{{"id", 1}, {"today", "2026-1-05"}}, {}, bad_date("today", "2026-1-05")},
        {"optional", json{{"id", 1}, {"today", ""}}, {}, bad_date("today", "")},
        {"optional", json{{"id", 1}}, {2}, std::nullopt},
        {"optional", json{{"today", "bad"}}, {}, bad_args("missing field `id`")},
        {"date", json{{"date", nullptr}}, {}, bad_args("invalid type: null, expected a string")},
        {"today_unread", json{{"today", 5}}, {}, bad_args("invalid type: integer `5`, expected a string")},
        {"any", nullptr, {5}, std::nullopt},
        {"any", "x", {5}, std::nullopt},
        // the archive's day is resolved only after the archive
        {"archive", json{{"id", 1}, {"today", "2024-02-30"}}, {7}, bad_date("today", "2024-02-30")},
        {"limit", json::array({7}), {}, bad_args("invalid length 1, expected struct VisitsOfArg with 2 elements")},
        {"limit", json{{"memberId", 9}}, {8}, std::nullopt},
        {"nope", nullptr, {}, unknown("nope")},
        {"None", json{{"id", 7}}, {}, unknown("None")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.cmd) + " " + k.args.dump());
        g_calls.clear();
        auto r = engine_table().run(nullptr, k.cmd, k.args, kNow);
        EXPECT_EQ(slots_called(), k.ran);
        if (k.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *k.error);
        } else {
            ASSERT_TRUE(r) << r.error().code << " " << r.error().message;
            EXPECT_EQ(*r, json(k.ran.back()));
        }
    }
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
        EXPECT_EQ(slots_called(), k.slots);
        if (k.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *k.error);
        } else {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, json(archive));
        }
        if (g_calls.size() == 2) {
            EXPECT_EQ(g_calls[0].today, 0);  // not resolved before the archive
            EXPECT_EQ(g_calls[1].arg, 4);
            EXPECT_EQ(g_calls[1].today, k.follow_up_day);
            EXPECT_EQ(g_calls[1].now, kNow);
        }
    }
    g_follow_up_result = {};
}

TEST(CrmDispatchEngine, ARowWithoutItsHandlerOrAServiceIsAProblemAndLeftOut) {
    // The engine's rows without the area that provides the bookings'
    // services, and an area of rows without handlers.
    std::vector<Area> areas;
    areas.push_back(engine_rows());
    areas.push_back({.name = "late",
                     .rows = {read_row<AnyArgs>("unbuilt"),
                              write_row<Id>("unbuilt_needs").needs(&Services::delete_member_bookings,
                                                                   "delete_member_bookings")}});
    const Table t{std::move(areas)};
    EXPECT_EQ(std::vector<std::string>(t.problems().begin(), t.problems().end()),
              (std::vector<std::string>{
                  "archive: a row of engine without the service cancel_member_future_bookings",
                  "needs: a row of engine without the service delete_member_bookings",
                  "unbuilt: a row of late without its handler",
                  "unbuilt_needs: a row of late without its handler, the service delete_member_bookings",
              }));
    g_calls.clear();
    for (const char* name : {"archive", "needs", "unbuilt", "unbuilt_needs"}) {
        EXPECT_EQ(t.find(name), nullptr) << name;
        // the name answers as an unknown one, whatever the args
        for (const json& args : {json{{"id", 3}}, json{{"id", "3"}}}) {
            auto r = t.run(nullptr, name, args, kNow);
            ASSERT_FALSE(r) << name;
            EXPECT_EQ(r.error(), unknown(name));
        }
    }
    EXPECT_TRUE(g_calls.empty());  // no handler ran
    // the sound rows stay, and with the services the whole engine is sound
    EXPECT_EQ(*t.run(nullptr, "none", json{{"id", 3}}, kNow), json(0));
    EXPECT_TRUE(engine_table().problems().empty()) << joined({engine_table().problems().begin(), engine_table().problems().end()});
    for (const char* name : {"archive", "needs"}) EXPECT_NE(engine_table().find(name), nullptr) << name;
    g_calls.clear();
    EXPECT_EQ(*engine_table().run(nullptr, "needs", json{{"id", 3}}, kNow), json(9));
    EXPECT_EQ(slots_called(), (std::vector<std::size_t>{9}));
}

TEST(CrmDispatchEngine, PrepareEditsTheRecordBeforeTheHandler) {
    struct Case {
        json args;
        json limit;
    };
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
        EXPECT_EQ(g_calls[0].arg, (json{{"memberId", 9}, {"limit", k.limit}})) << k.args.dump();
    }
}

TEST(CrmDispatchEngine, AnswerInWrapsTheEncodedResult) {
    const json args = sample_value<BookingArg>();
    EXPECT_EQ(engine_table().run(nullptr, "no_reasons", args, kNow)->dump(), R"({"reasons":[]})");
    EXPECT_EQ(engine_table().run(nullptr, "two_reasons", args, kNow)->dump(),
              R"({"reasons":["subscription","certificate"]})");
}

TEST(CrmDispatchEngine, AThrowingHandlerIsAnswered) {
    auto r = engine_table().run(nullptr, "throws", json{{"id", 1}}, kNow);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), crm_error_from_store(store::StoreError::io("guasto")));
}

CmdResult<json> first(const Ctx&, Id&) { return json("first"); }
CmdResult<json> second(const Ctx&, Id&) { return json("second"); }

TEST(CrmDispatchEngine, ANameOfTwoRowsIsAProblemAndTheFirstRowStays) {
    std::vector<Area> areas;
    areas.push_back({.name = "one", .rows = {read_row<Id>("b").handler(&first), read_row<Id>("a").handler(&first)}});
    areas.push_back({.name = "two", .rows = {write_row<Id>("b").handler(&second), read_row<Id>("c").handler(&second)}});
    const Table t{std::move(areas)};
    ASSERT_EQ(t.problems().size(), 1u);
    EXPECT_EQ(t.problems()[0], "b: a row of one and one of two");
    std::vector<std::string> names;
    for (const auto& row : t.rows()) names.emplace_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(t.find("b")->access, Access::Read);
    EXPECT_EQ(*t.run(nullptr, "b", json{{"id", 1}}, kNow), json("first"));
}

// ---- the program's table ---------------------------------------------------------------

TEST(CrmProgramTable, OneLookupFindsEachNameAndNothingElse) {
    const Table& t = program_table();
    EXPECT_TRUE(t.problems().empty()) << joined({t.problems().begin(), t.problems().end()});
    const Row* previous = nullptr;
    for (const auto& row : t.rows()) {
        EXPECT_EQ(t.find(row.name), &row) << row.name;
        EXPECT_EQ(find_sub_command(row.name), &row) << row.name;
        if (previous) {
            EXPECT_LT(previous->name, row.name);  // byte order, each name once
        }
        previous = &row;
        std::string upper(row.name);
        for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& miss : {upper, std::string(row.name) + " ", " " + std::string(row.name),
                                        std::string(row.name.substr(0, row.name.size() - 1)),
                                        std::string(row.name) + "s", std::string(row.name) + '\0'})
            EXPECT_EQ(t.find(miss), nullptr) << miss;
    }
    for (const char* miss : {"", "crm_", "crm", "db_get", "\xff"}) EXPECT_EQ(t.find(miss), nullptr) << miss;
}

TEST(CrmProgramTable, EveryRowDecodesItsRecordFirst) {
    // A string is no record of any row; the rows that ignore their args
    // reach their handler.
    for (const auto& row : fakes_table().rows()) {
        SCOPED_TRACE(row.name);
        g_calls.clear();
        auto r = fakes_table().run(nullptr, row, "x", kNow);
        if (row.record.empty()) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, json(row.name));
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].arg, (json{{"row", row.name}, {"record", nullptr}}));
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), bad_args("invalid type: string \"x\", expected struct " + std::string(row.record)));
            EXPECT_TRUE(g_calls.empty());
            // the program's own row answers the same
            auto own = program_table().run(nullptr, row.name, "x", kNow);
            EXPECT_EQ(own.error(), r.error());
        }
    }
}

TEST(CrmProgramTable, DecodingThenDatesThenTheHandler) {
    // `error` none: the row's handler (a fake) answered; `ran`: it ran.
    struct Case {
        const char* cmd;
        json args;
        std::optional<AppError> error;
        bool ran = false;
    };
    const std::optional<AppError> handled;
    const Case cases[] = {
        {"crm_agenda_range", nullptr, bad_args("invalid type: null, expected struct RangeArg")},
        {"crm_agenda_range", json{{"from", "2024-02-30"}, {"to", "x"}, {"today", "y"}}, bad_date("from", "2024-02-30")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "x"}, {"today", "y"}}, bad_date("to", "x")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "y"}}, bad_date("today", "y")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "2024-02-29"}},
         handled, true},
        {"crm_agenda_conflicts", json::array({"2024-01-01", "2024-13-01", "2024-01-01"}), bad_date("to", "2024-13-01")},
        {"crm_agenda_conflicts", json::array({"2024-01-01", "2024-01-02"}),
         bad_args("invalid length 2, expected struct RangeArg with 3 elements")},
        {"crm_visits_day", json{{"date", "2026-02-30"}}, bad_date("date", "2026-02-30")},
        {"crm_visits_day", json{{"date", nullptr}}, bad_args("invalid type: null, expected a string")},
        {"crm_room_list", json{{"today", "xyz"}}, handled, true},
        {"crm_instructor_list", json{{"today", "xyz"}}, handled, true},
        {"crm_course_list", json{{"today", "xyz"}}, bad_date("today", "xyz")},
        {"crm_course_list", json::object(), handled, true},
        {"crm_room_list", json::array(), handled, true},
        {"crm_room_list", nullptr, bad_args("invalid type: null, expected struct ListArg")},
        {"crm_room_list", json{{"today", 5}}, bad_args("invalid type: integer `5`, expected a string")},
        {"crm_room_list", json{{"includeArchived", nullptr}}, bad_args("invalid type: null, expected a boolean")},
        {"crm_lesson_get", json{{"seriesId", 1}, {"occurrenceDate", "bad"}, {"today", "worse"}}, bad_date("today", "worse")},
        {"crm_series_update", json{{"id", 1}, {"input", sample_value<SeriesInput>()}, {"scope", "one"}},
         handled, true},
        {"crm_series_update", json{{"id", 1}, {"input", sample_value<SeriesInput>()}, {"scope", "one"}, {"today", nullptr}},
         handled, true},
        {"crm_series_delete", json{{"id", 1}, {"scope", "One"}, {"today", "2024-02-30"}}, bad_date("today", "2024-02-30")},
        {"crm_member_appointments", json{{"memberId", 1}}, bad_args("missing field `today`")},
        {"crm_booking_delete", json{{"id", 1}, {"today", "2026-1-05"}}, bad_date("today", "2026-1-05")},
        {"crm_booking_cancel", json{{"id", 1}, {"today", ""}}, bad_date("today", "")},
        {"crm_bookings_to_notify", json::array({"2026-01-05T00:00"}), bad_date("today", "2026-01-05T00:00")},
        {"crm_booking_check", sample_value<BookingArg>(), handled, true},
        // the archive's day is resolved only after the archive
        {"crm_member_archive", json{{"id", 1}, {"today", "2024-02-30"}}, bad_date("today", "2024-02-30"), true},
        {"crm_member_delete", json{{"id", 1}}, handled, true},
        {"crm_member_delete", json{{"id", "1"}}, bad_args("invalid type: string \"1\", expected i64")},
        {"crm_member_visits", json::array({7}), bad_args("invalid length 1, expected struct VisitsOfArg with 2 elements")},
        {"crm_member_visits", json{{"memberId", 9}}, handled, true},
        {"crm_devices_list", nullptr, handled, true},
        {"crm_export", "x", handled, true},
        {"crm_import", json{{"data", nullptr}}, handled, true},
        {"crm_import", json::object(), bad_args("missing field `data`")},
        {"crm_settings_set", json{{"settings", {{"enrollmentFeeCents", 1}}}, {"today", "2026-02-30"}},
         bad_date("today", "2026-02-30")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.cmd) + " " + k.args.dump());
        g_calls.clear();
        auto r = fakes_table().run(nullptr, k.cmd, k.args, kNow);
        if (k.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *k.error);
        } else {
            ASSERT_TRUE(r) << r.error().code << " " << r.error().message;
        }
        ASSERT_EQ(g_calls.size(), k.ran ? 1u : 0u);
        if (k.ran) {
            EXPECT_EQ(g_calls[0].slot, kProgramRow);
            EXPECT_EQ(g_calls[0].arg["row"], k.cmd);
        }
    }
    auto nope = fakes_table().run(nullptr, "crm_nope", nullptr, kNow);
    EXPECT_EQ(nope.error(), unknown("crm_nope"));
}

TEST(CrmProgramTable, AnUnavailableDatabaseComesFirst) {
    store::Db unopened;
    unopened.path = "/dati/studio.db";
    unopened.reason = "motivo";
    for (const char* cmd : {"crm_booking_create", "crm_agenda_range", "crm_devices_list"}) {
        auto r = vt::crm::crm(unopened, cmd, "not even a record", [] { return std::chrono::system_clock::now(); });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (AppError{"db/unavailable", "database non disponibile (/dati/studio.db): motivo"}));
    }
}

void provide_registration(Services& s) {
    s.register_visit = [](const Ctx& ctx, std::int64_t member, const std::string& source,
                          const std::string& at) -> CmdResult<json> {
        record(kRegisterVisit, json{{"memberId", member}, {"source", source}, {"at", at}}, ctx);
        return json("by member");
    };
    s.register_visit_by_credential = [](const Ctx& ctx, const Credential& c, const std::string& source,
                                        const std::string& at) -> CmdResult<json> {
        const char* kind = c.kind == Credential::Kind::Code ? "code" : "pin";
        record(kRegisterByCredential, json{{kind, c.text}, {"source", source}, {"at", at}}, ctx);
        return json("by credential");
    };
}

// The program's areas and a visits area that offers the two registrations.
const Table& registering_table() {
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
    ASSERT_TRUE(registering_table().problems().empty());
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
            EXPECT_EQ(own.error(), *k.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].slot, *k.slot);
        EXPECT_EQ(g_calls[0].arg, k.seen);
        EXPECT_EQ(g_calls[0].now, kNow);
        EXPECT_EQ(*r, json(*k.slot == kRegisterVisit ? "by member" : "by credential"));
    }
    // the visits area provides both services to the program's own row
    EXPECT_NE(program_table().find("crm_visit_register"), nullptr);
}

// Every row of every area is in the program's table: none lacks its handler
// or a service it needs, no name is given twice.
TEST(CrmProgramTable, NoRowIsLeftOut) {
    const Table& t = program_table();
    EXPECT_TRUE(t.problems().empty()) << joined({t.problems().begin(), t.problems().end()});
    for (const auto& area : program_areas()) {
        for (const auto& row : area.rows) {
            const Row* in = t.find(row.name);
            ASSERT_NE(in, nullptr) << row.name;
            EXPECT_EQ(in->area, area.name) << row.name;
        }
    }
}

}  // namespace
}  // namespace vt::test::crm

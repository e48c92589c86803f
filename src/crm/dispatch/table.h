// The dispatch table: one row per CRM sub-command, the areas that hold the
// rows, and the runner of one row on the connection that the entry holds.
//
// Each CRM area keeps all its rows in one table, `rows.cpp` in the area's
// folder (the folder where the rows' handlers live); crm/areas.cpp lists the
// areas once. Adding a sub-command is one row in its area's table and its
// handler, nothing else:
//
//   // members/rows.cpp
//   read_row<Id>("crm_member_get").handler(&crm_member_get),
//   write_row<Sell, Today::Required>("crm_subscription_sell").handler(&crm_subscription_sell),
//   // classes/rows.cpp
//   read_row<BookingArg, Today::Required>("crm_booking_check").answer_in("reasons").handler(&crm_booking_check),
//   // agenda/rows.cpp
//   read_row<RangeArg, Today::Required>("crm_agenda_range").dates({&RangeArg::from, "from"}, {&RangeArg::to, "to"})
//       .handler(&crm_agenda_range),
//   // devices/rows.cpp
//   read_row<AnyArgs>("crm_devices_list").handler(&crm_devices_list),
//
// A row is:
//   write_row / read_row   a write runs inside the command's transaction, a
//                          read without one; the name matches byte for byte;
//   <Arg, Today>           the argument record (wire/record.h), or AnyArgs for a
//                          row whose `args` are ignored whatever they hold,
//                          and the day of reference (below);
//   .dates(a[, b])         the record's own date fields, {&Arg::from, "from"};
//   .handler(&fn)          the handler, which every row has: a row without
//                          one is a problem of the table (below);
//   .needs(slot, label)    a service of another area that the row's work
//                          uses (services.h); a row needing a service that
//                          no area provides is a problem of the table;
//   .prepare(&fn)          fn edits or refuses the decoded record, after the
//                          dates and before the handler (the
//                          default `limit` of crm_member_visits, the one-of-
//                          three identifiers of crm_visit_register);
//   .answer_in(key)        the answer is {key: encoded result} (the
//                          {"reasons": [...]} of crm_booking_check);
//   .follow_up(slot, label) the member archive: the handler runs first; when
//                          it succeeds the day of reference (Today::Optional)
//                          is resolved, then the service `slot` runs with
//                          ctx.today set on Arg::id; the answer is the
//                          handler's. Also a need.
//
// A handler is a plain function
//   CmdResult<Res> handler(const Ctx& ctx, Arg& arg)   // Arg a record (wire/record.h)
//   CmdResult<Res> handler(const Ctx& ctx)             // a row of AnyArgs
// `args` is decoded into Arg by the record engine ("crm/invalid-input",
// "argomenti non validi: ..."), then the row's dates are parsed, then the
// result is encoded (Res = void answers null; a record, a vector, an
// optional or a json value as encode() makes it; a json value made by
// wire::json_text, text the handler wrote itself, goes on unchanged).
//
// Dates, in this order, the first failure ending the row:
//   1. the row's own date fields, each parsed with its label into ctx.dates[i];
//   2. the day of reference as the row's Today says:
//      Today::Required  Arg::today is std::string, parsed into ctx.today;
//      Today::Optional  Arg::today is std::optional<std::string>; none takes
//                       the UTC date of ctx.now (after the handler for a row
//                       with a follow-up);
//      Today::None      not looked at (a `today` of the record is decoded, a
//                       wrong JSON type refused, its text never parsed).
//
// An area's table is one function that returns its Area: its rows and, in
// `provide`, the service slots it fills for the other areas (services.h). A
// new area adds that function and one line in crm/areas.h and crm/areas.cpp.
//
// The table checks its rows as it is built: a name given by two rows, a row
// without its handler and a row needing a service that no area provides are
// its problems (Table::problems), and such a row is left out, so that its
// name answers as an unknown one. A test keeps the program's table free of
// problems. No second list of names is kept anywhere.
//
// `ctx.now` is the command's time text; handlers that stamp times use it and
// never read the clock. Handlers work only with ctx.conn and never take the
// database lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/services.h"
#include "crm/errors.h"
#include "crm/record_engine.h"
#include "wire/json_text.h"

struct sqlite3;

namespace vt::crm {

struct Ctx {
    sqlite3* conn = nullptr;
    std::string_view now;                   // "YYYY-MM-DDTHH:MM:SSZ", one per command
    std::int64_t today = 0;                 // day of reference (Today::Required / Optional rows)
    std::array<std::int64_t, 2> dates{};    // the row's own date fields, in the row's order
    const Services* services = nullptr;     // what the areas offer each other (never null in a row)
};

enum class Access { Write, Read };

enum class Today { None, Required, Optional };

template <class Arg>
struct DateField {
    std::string Arg::*member;
    const char* label;
};

// The "record" of a row whose `args` are ignored, whatever they hold.
struct AnyArgs {};

// One row's work: decoding, dates, prepare, then the handler.
using Runner = std::function<CmdResult<json>(const Ctx& ctx, const json& args)>;

// A handler put in a row's place by a table of fakes (tests): it gets the
// decoded record, encoded (null for AnyArgs), where the row's own would run.
using FakeHandler = std::function<CmdResult<json>(const Ctx& ctx, const json& record)>;

// A service of another area that a row needs.
struct Need {
    std::string label;
    std::function<bool(const Services&)> provided;
};

struct Row {
    std::string_view name;
    Access access = Access::Read;
    std::string_view record;   // the argument record's name; empty for AnyArgs
    Runner run;                // empty for a row without its handler
    bool handler = false;      // the row has its handler
    std::vector<Need> needs;   // the services of other areas the row needs
    // The row's runner with `fake` in place of its handler: the same
    // decoding, dates, prepare, follow-up and answer.
    std::function<Runner(FakeHandler fake)> run_with;

    // Set by the table.
    std::string_view area;     // the area whose table holds the row
};

// One area's table: its rows and the services it offers the others.
struct Area {
    std::string_view name;  // the area's folder
    std::vector<Row> rows;
    void (*provide)(Services& services) = nullptr;
};

namespace detail {

// The encoded answer of a handler's result, wrapped as {key: ...} when key.
template <class Res>
CmdResult<json> answer(CmdResult<Res>&& r, const char* key = nullptr) {
    if (!r) return std::unexpected(std::move(r.error()));
    json out;
    if constexpr (std::is_void_v<Res>) {
        out = nullptr;
    } else if constexpr (std::is_same_v<Res, json>) {
        out = std::move(*r);  // taken over, not copied
    } else {
        out = encode(*r);
    }
    if (key) {
        json wrapped = json::object();
        wrapped[key] = std::move(out);
        out = std::move(wrapped);
    }
    // Text a handler wrote itself (wire/json_text.h) was written valid.
    if (wire::is_json_text(out)) return out;
    if (auto err = check_encodable(out)) return std::unexpected(err_invalid_input(std::move(*err)));
    return out;
}

// What runs after a handler succeeded and before its answer is encoded.
template <class Arg>
using Step = std::function<CmdResult<void>(Ctx& ctx, Arg& arg)>;

// A handler with its answer: `step` (when set) between the two.
template <class Arg>
using Call = std::function<CmdResult<json>(Ctx& ctx, Arg& arg, const char* key, const Step<Arg>& step)>;

template <class Arg, Today T>
consteval bool check_row() {
    if constexpr (std::is_same_v<Arg, AnyArgs>) {
        static_assert(T == Today::None, "a row that ignores its args has no day of reference");
    } else {
        static_assert(Record<Arg>, "the argument of a row must be a record (wire/record.h)");
        if constexpr (T == Today::Required)
            static_assert(std::is_same_v<decltype(Arg::today), std::string>, "Today::Required needs std::string today");
        if constexpr (T == Today::Optional)
            static_assert(std::is_same_v<decltype(Arg::today), std::optional<std::string>>,
                          "Today::Optional needs std::optional<std::string> today");
    }
    return true;
}

template <class Arg, Today T>
Runner make_runner(std::vector<DateField<Arg>> dates, CmdResult<void> (*prepare)(Arg&), Call<Arg> call,
                   const char* key, Step<Arg> step) {
    return [dates = std::move(dates), prepare, call = std::move(call), key, step = std::move(step)](
               const Ctx& base, const json& args) -> CmdResult<json> {
        Ctx ctx = base;
        if constexpr (std::is_same_v<Arg, AnyArgs>) {
            AnyArgs none;
            return call(ctx, none, key, step);
        } else {
            auto arg = parse_args<Arg>(args);
            if (!arg) return std::unexpected(std::move(arg.error()));
            for (std::size_t i = 0; i < dates.size(); ++i) {
                auto day = parse_date_arg(dates[i].label, (*arg).*(dates[i].member));
                if (!day) return std::unexpected(std::move(day.error()));
                ctx.dates[i] = *day;
            }
            if constexpr (T == Today::Required) {
                auto day = parse_date_arg("today", arg->today);
                if (!day) return std::unexpected(std::move(day.error()));
                ctx.today = *day;
            } else if constexpr (T == Today::Optional) {
                if (!step) {  // a follow-up row resolves its day after the handler
                    auto day = resolve_today(arg->today, ctx.now);
                    if (!day) return std::unexpected(std::move(day.error()));
                    ctx.today = *day;
                }
            }
            if (prepare)
                if (auto ok = prepare(*arg); !ok) return std::unexpected(std::move(ok.error()));
            return call(ctx, *arg, key, step);
        }
    };
}

}  // namespace detail

// The encoded answer of a typed result, for services whose slot answers json.
template <class Res>
CmdResult<json> encode_answer(CmdResult<Res>&& r) {
    return detail::answer(std::move(r));
}

// A row being written in an area's table; becomes a Row where the table
// takes it. Made by write_row / read_row below.
template <class Arg, Today T>
class RowSpec {
    static_assert(detail::check_row<Arg, T>());
    static constexpr bool kAnyArgs = std::is_same_v<Arg, AnyArgs>;

public:
    RowSpec(std::string_view name, Access access) : name_(name), access_(access) {}

    RowSpec& dates(DateField<Arg> first)
        requires(!kAnyArgs)
    {
        dates_ = {first};
        return *this;
    }
    RowSpec& dates(DateField<Arg> first, DateField<Arg> second)
        requires(!kAnyArgs)
    {
        dates_ = {first, second};
        return *this;
    }

    template <class Res>
    RowSpec& handler(CmdResult<Res> (*fn)(const Ctx&, Arg&))
        requires(!kAnyArgs)
    {
        call_ = [fn](Ctx& ctx, Arg& arg, const char* key, const detail::Step<Arg>& step) -> CmdResult<json> {
            auto r = fn(ctx, arg);
            if (!r) return std::unexpected(std::move(r.error()));
            if (step)
                if (auto done = step(ctx, arg); !done) return std::unexpected(std::move(done.error()));
            return detail::answer(std::move(r), key);
        };
        return *this;
    }

    template <class Res>
    RowSpec& handler(CmdResult<Res> (*fn)(const Ctx&))
        requires kAnyArgs
    {
        call_ = [fn](Ctx& ctx, AnyArgs&, const char* key, const detail::Step<Arg>&) {
            return detail::answer(fn(ctx), key);
        };
        return *this;
    }

    template <class F>
    RowSpec& needs(F Services::*slot, const char* label) {
        needs_.push_back({label, [slot](const Services& s) { return static_cast<bool>(s.*slot); }});
        return *this;
    }

    RowSpec& follow_up(Services::MemberStep Services::*slot, const char* label) {
        static_assert(T == Today::Optional, "a follow-up resolves an optional day of reference");
        static_assert(std::is_same_v<decltype(Arg::id), std::int64_t>, "a follow-up works on Arg::id, an std::int64_t");
        step_ = [slot](Ctx& ctx, Arg& arg) -> CmdResult<void> {
            auto day = resolve_today(arg.today, ctx.now);
            if (!day) return std::unexpected(std::move(day.error()));
            ctx.today = *day;
            return (ctx.services->*slot)(ctx, arg.id);
        };
        return needs(slot, label);
    }

    RowSpec& prepare(CmdResult<void> (*fn)(Arg&))
        requires(!kAnyArgs)
    {
        prepare_ = fn;
        return *this;
    }

    RowSpec& answer_in(const char* key) {
        key_ = key;
        return *this;
    }

    operator Row() const {
        Row row;
        row.name = name_;
        row.access = access_;
        if constexpr (!kAnyArgs) row.record = Arg::kRecord;
        if (call_) row.run = detail::make_runner<Arg, T>(dates_, prepare_, call_, key_, step_);
        row.handler = static_cast<bool>(call_);
        row.needs = needs_;
        row.run_with = [dates = dates_, prepare = prepare_, key = key_, step = step_](FakeHandler fake) {
            return detail::make_runner<Arg, T>(dates, prepare, fake_call(std::move(fake)), key, step);
        };
        return row;
    }

private:
    // A fake's call: the fake on the encoded record, then the follow-up.
    static detail::Call<Arg> fake_call(FakeHandler fake) {
        return [fake = std::move(fake)](Ctx& ctx, Arg& arg, const char* key,
                                        const detail::Step<Arg>& step) -> CmdResult<json> {
            json record = nullptr;
            if constexpr (!kAnyArgs) record = encode(arg);
            auto r = fake(ctx, record);
            if (!r) return r;
            if (step)
                if (auto done = step(ctx, arg); !done) return std::unexpected(std::move(done.error()));
            return detail::answer(std::move(r), key);
        };
    }

    std::string_view name_;
    Access access_;
    std::vector<DateField<Arg>> dates_;
    CmdResult<void> (*prepare_)(Arg&) = nullptr;
    detail::Call<Arg> call_;
    const char* key_ = nullptr;
    detail::Step<Arg> step_;
    std::vector<Need> needs_;
};

template <class Arg, Today T = Today::None>
RowSpec<Arg, T> write_row(std::string_view name) {
    return {name, Access::Write};
}

template <class Arg, Today T = Today::None>
RowSpec<Arg, T> read_row(std::string_view name) {
    return {name, Access::Read};
}

// The rows of some areas, in byte order of their names, with one lookup by
// binary search. The program's table is built once from crm/areas.cpp;
// tests build their own.
class Table {
public:
    explicit Table(std::vector<Area> areas);
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    std::span<const Row> rows() const { return rows_; }
    const Row* find(std::string_view name) const;
    // What is wrong with the rows, empty when sound: a name given by two rows
    // (the later row is left out), a row without its handler, a row needing
    // a service that no area provides (each left out).
    std::span<const std::string> problems() const { return problems_; }
    const Services& services() const { return services_; }

    // Runs one of this table's rows: decoding, dates, handler, encoding.
    CmdResult<json> run(sqlite3* conn, const Row& row, const json& args, std::string_view now) const;
    // The same after the lookup; an unknown name answers "crm/unknown-command"
    // with "operazione sconosciuta".
    CmdResult<json> run(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now) const;

private:
    std::vector<Row> rows_;
    Services services_;
    std::vector<std::string> problems_;
};

}  // namespace vt::crm

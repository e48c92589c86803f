// The dispatch table: one row per CRM sub-command (name, write/read, the
// decoder of its argument record, its dates and its handler), and
// `run_command`, which runs one row on the connection that the entry holds.
//
// The rows' names and their write/read class come from the two name tables
// (names.h). A row gets its decoder in one of two ways, both through Binder:
//
//   declare   the decoder alone, no handler yet. The row decodes `args`,
//             parses its dates and its `today` exactly as a bound row would,
//             and then, at the handler call, answers
//             {"crm/unknown-command", "operazione non ancora disponibile: <name>"};
//             so "crm/invalid-input", "crm/invalid-date" and "db/unavailable"
//             come first, as they will once the handler is there.
//   bind      the decoder with its handler. A bind may follow a declare of the
//             same row; its record, day of reference and date labels must be
//             the declared ones (a mismatch is a problem, see dispatch_problems).
//
// Where the lines live:
//   dispatch/rows_*.cpp   one `declare` line per row, by side: rows_agenda.cpp
//                         (agenda, classes, bookings), rows_visits.cpp (visits,
//                         check-in credentials, devices), rows_members.cpp
//                         (members, plans, certificates, subscriptions,
//                         reports, export and import); dispatch/rows.cpp the
//                         rules of the rows whose invoker is the dispatcher's
//                         own, the cross-area needs and the two settings rows.
//                         These files do not change when a handler is added.
//                         A second `declare` of the same shape changes nothing.
//   each area             one registration function (areas.h, listed once in
//                         table.cpp's kAreas) with one `bind` line per handler
//                         and one `provide` line per service it offers.
//
//   // rows_agenda.cpp
//   b.declare<Today::Required, BookingArg>("crm_booking_create");
//   b.declare<Today::Required, RangeArg>("crm_agenda_range", {{&RangeArg::from, "from"}, {&RangeArg::to, "to"}});
//   b.declare_ignoring_args("crm_devices_list");
//   // the agenda area's registration function, later
//   b.bind<Today::Required>("crm_booking_create", &crm_booking_create);
//
// A handler is a plain function
//   CmdResult<Res> handler(const Ctx& ctx, Arg& arg)   // Arg a record (record.h)
//   CmdResult<Res> handler(const Ctx& ctx)             // a row that ignores args
// and the binding deduces everything from it: `args` is decoded into Arg by
// the record engine ("crm/invalid-input", "argomenti non validi: ..."), then
// the row's dates are parsed, then the result is encoded (Res = void answers
// null; a record, a vector, an optional or a json value as encode() makes it;
// a json value made by commands::json_text, text the handler wrote itself,
// goes on unchanged).
//
// Dates, in this order, the first failure ending the row:
//   1. the row's own date fields, given as {&Arg::from, "from"}, {&Arg::to,
//      "to"}: each parsed with its label into ctx.dates[i];
//   2. the day of reference as the template argument says:
//      Today::Required  Arg::today is std::string, parsed into ctx.today;
//      Today::Optional  Arg::today is std::optional<std::string>; none takes
//                       the UTC date of ctx.now;
//      Today::None      not looked at (a `today` of the record is decoded, a
//                       wrong JSON type refused, its text never parsed);
//      Today::OptionalAfter  the member archive: the handler runs first; when
//                       it succeeds the day is resolved as for Optional, then
//                       the row's follow-up service runs with ctx.today set on
//                       Arg::id; the answer is the handler's.
//
// Rows of two areas. A row whose work needs a service of another area names
// that service once in rows.cpp (Binder::needs, or Binder::follow_up for the
// archive's second step). The offering area fills the slot with
// Binder::provide (services.h); handlers call it through ctx.services. The
// row counts as bound only when its handler is bound AND every service it
// needs is provided; until then it answers "operazione non ancora
// disponibile" at the handler call like a declared row.
//
// Rules the dispatch fixes for a row (rows.cpp, before any area binds):
//   prepare<Arg>(name, fn)   fn edits or refuses the decoded record, after the
//                            dates and before the handler, bound or not (the
//                            default `limit` of crm_member_visits, the
//                            one-of-three identifiers of crm_visit_register);
//   answer_in(name, key)     the answer is {key: encoded result} (the
//                            {"reasons": [...]} of crm_booking_check);
//   needs / follow_up        above (needs may also come from an area later).
//
// The rows not bound yet are listed in tests/crm/unbound_rows.txt; a test
// keeps that list equal to the table and names the rows that differ.
//
// `ctx.now` is the command's time text; handlers that stamp times use it and
// never read the clock. Handlers work only with ctx.conn and never take the
// database lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_error.h"
#include "commands/json_text.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/names.h"
#include "crm/dispatch/services.h"
#include "crm/errors.h"
#include "crm/record.h"

struct sqlite3;

namespace vt::crm {

struct Ctx {
    sqlite3* conn = nullptr;
    std::string_view now;                   // "YYYY-MM-DDTHH:MM:SSZ", one per command
    std::int64_t today = 0;                 // day of reference (Today::Required / Optional / OptionalAfter rows)
    std::array<std::int64_t, 2> dates{};    // the row's own date fields, in binding order
    const Services* services = nullptr;     // what the areas offer each other (never null in a row)
};

enum class Today { None, Required, Optional, OptionalAfter };

template <class Arg>
struct DateField {
    std::string Arg::*member;
    const char* label;
};

// One row's work: decoding, dates, then, when `bound`, the handler.
using Runner = std::function<CmdResult<json>(const Ctx& ctx, const json& args, bool bound)>;

struct SubCommand {
    std::string_view name;
    Access access;
    Runner run;                       // empty while the row has no decoder
    bool handler = false;             // a handler (or the dispatcher's own invoker) is bound
    bool bound = false;               // handler and every needed service there (set when the table is built)
    std::vector<std::string> needs;   // the services of other areas the row needs

    // What the row was declared with, and the dispatch's own rules of it.
    const void* shape = nullptr;
    std::string date_labels;
    const void* prepare_arg = nullptr;
    std::function<CmdResult<void>(void*)> prepare;
    const char* answer_key = nullptr;
    Services::MemberStep Services::*follow_up = nullptr;
    std::vector<std::function<bool(const Services&)>> need_checks;
};

// {"crm/unknown-command", "operazione non ancora disponibile: <name>"}.
AppError err_not_available(std::string_view name);

namespace detail {

template <Today T, class Arg>
inline constexpr char shape_tag = 0;
template <class Arg>
inline constexpr char arg_tag = 0;
inline constexpr char ignores_args_tag = 0;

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
    // Text a handler wrote itself (commands/json_text.h) was written valid.
    if (commands::is_json_text(out)) return out;
    if (auto err = check_encodable(out)) return std::unexpected(err_invalid_input(std::move(*err)));
    return out;
}

template <Today T, class Arg>
Runner make_runner(std::string_view name, std::vector<DateField<Arg>> dates,
                   std::function<CmdResult<void>(Arg&)> prepare, std::function<CmdResult<json>(Ctx&, Arg&)> call) {
    return [name, dates = std::move(dates), prepare = std::move(prepare), call = std::move(call)](
               const Ctx& base, const json& args, bool bound) -> CmdResult<json> {
        auto arg = parse_args<Arg>(args);
        if (!arg) return std::unexpected(std::move(arg.error()));
        Ctx ctx = base;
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
            auto day = resolve_today(arg->today, ctx.now);
            if (!day) return std::unexpected(std::move(day.error()));
            ctx.today = *day;
        }
        if (prepare)
            if (auto ok = prepare(*arg); !ok) return std::unexpected(std::move(ok.error()));
        if (!bound || !call) return std::unexpected(err_not_available(name));
        return call(ctx, *arg);
    };
}

}  // namespace detail

// The encoded answer of a typed result, for services whose slot answers json.
template <class Res>
CmdResult<json> encode_answer(CmdResult<Res>&& r) {
    return detail::answer(std::move(r));
}

class Binder {
public:
    Binder(std::vector<SubCommand>& rows, Services& services, std::vector<std::string>& problems)
        : rows_(rows), services_(services), problems_(problems) {}

    // The decoder of a row that has no handler yet.
    template <Today T = Today::None, class Arg>
    void declare(std::string_view name, std::initializer_list<DateField<Arg>> dates = {}) {
        check_record<T, Arg>();
        SubCommand* row = claim<T, Arg>(name, dates, false);
        if (!row || row->run) return;  // a second declaration of the same shape changes nothing
        row->run = detail::make_runner<T, Arg>(row->name, std::vector<DateField<Arg>>(dates), prepare_of<Arg>(*row), {});
    }

    // A row whose `args` are ignored, whatever they hold, without a handler yet.
    void declare_ignoring_args(std::string_view name);

    template <Today T = Today::None, class Arg, class Res>
    void bind(std::string_view name, CmdResult<Res> (*handler)(const Ctx&, Arg&),
              std::initializer_list<DateField<Arg>> dates = {}) {
        check_record<T, Arg>();
        SubCommand* row = claim<T, Arg>(name, dates, true);
        if (!row) return;
        const char* key = row->answer_key;
        std::function<CmdResult<json>(Ctx&, Arg&)> call;
        if constexpr (T == Today::OptionalAfter) {
            auto step = row->follow_up;
            call = [handler, step, key](Ctx& ctx, Arg& arg) -> CmdResult<json> {
                auto r = handler(ctx, arg);
                if (!r) return std::unexpected(std::move(r.error()));
                auto day = resolve_today(arg.today, ctx.now);
                if (!day) return std::unexpected(std::move(day.error()));
                ctx.today = *day;
                if (auto done = (ctx.services->*step)(ctx, arg.id); !done) return std::unexpected(std::move(done.error()));
                return detail::answer(std::move(r), key);
            };
        } else {
            call = [handler, key](Ctx& ctx, Arg& arg) { return detail::answer(handler(ctx, arg), key); };
        }
        row->run = detail::make_runner<T, Arg>(row->name, std::vector<DateField<Arg>>(dates), prepare_of<Arg>(*row),
                                               std::move(call));
        row->handler = true;
    }

    // A row whose `args` are ignored, whatever they hold.
    template <class Res>
    void bind(std::string_view name, CmdResult<Res> (*handler)(const Ctx&)) {
        SubCommand* row = claim_ignoring_args(name, true);
        if (!row) return;
        const char* key = row->answer_key;
        std::string_view row_name = row->name;
        row->run = [handler, key, row_name](const Ctx& ctx, const json&, bool bound) -> CmdResult<json> {
            if (!bound) return std::unexpected(err_not_available(row_name));
            return detail::answer(handler(ctx), key);
        };
        row->handler = true;
    }

    // Fills a service slot (services.h); each slot is provided once.
    template <class F, class Fn>
    void provide(F Services::*slot, Fn&& fn, const char* label) {
        if (services_.*slot) {
            problems_.push_back(std::string(label) + ": provided twice");
            return;
        }
        services_.*slot = F(std::forward<Fn>(fn));
    }

    // The row also needs a service of another area (label names it in tests);
    // may come at any time before the table is built.
    template <class F>
    void needs(std::string_view name, F Services::*slot, const char* label) {
        SubCommand* row = find(name);
        if (!row) {
            refuse(name, "no such sub-command");
            return;
        }
        row->needs.emplace_back(label);
        row->need_checks.push_back([slot](const Services& s) { return static_cast<bool>(s.*slot); });
    }

    // The member archive's second step (see Today::OptionalAfter); also a need.
    void follow_up(std::string_view name, Services::MemberStep Services::*step, const char* label);

    // Edits or refuses the decoded record before the handler.
    template <class Arg>
    void prepare(std::string_view name, CmdResult<void> (*fn)(Arg&)) {
        SubCommand* row = rule_row(name, "prepare");
        if (!row) return;
        row->prepare_arg = &detail::arg_tag<Arg>;
        row->prepare = [fn](void* a) { return fn(*static_cast<Arg*>(a)); };
    }

    // The answer is the object {key: encoded result}.
    void answer_in(std::string_view name, const char* key);

private:
    template <Today T, class Arg>
    static constexpr void check_record() {
        static_assert(Record<Arg>, "the argument of a row must be a record (record.h)");
        if constexpr (T == Today::Required)
            static_assert(std::is_same_v<decltype(Arg::today), std::string>, "Today::Required needs std::string today");
        if constexpr (T == Today::Optional || T == Today::OptionalAfter)
            static_assert(std::is_same_v<decltype(Arg::today), std::optional<std::string>>,
                          "Today::Optional needs std::optional<std::string> today");
        if constexpr (T == Today::OptionalAfter)
            static_assert(std::is_same_v<decltype(Arg::id), std::int64_t>, "Today::OptionalAfter needs std::int64_t id");
    }

    template <class Arg>
    static std::function<CmdResult<void>(Arg&)> prepare_of(const SubCommand& row) {
        if (!row.prepare) return {};
        return [p = row.prepare](Arg& arg) { return p(&arg); };
    }

    template <Today T, class Arg>
    SubCommand* claim(std::string_view name, std::initializer_list<DateField<Arg>> dates, bool binding) {
        std::string labels;
        for (const auto& d : dates) labels += std::string(d.label) + ",";
        SubCommand* row = claim_shape(name, &detail::shape_tag<T, Arg>, labels, binding);
        if (!row) return nullptr;
        if (dates.size() > std::tuple_size_v<decltype(Ctx::dates)>) return refuse(name, "too many date fields");
        if (row->prepare_arg && row->prepare_arg != &detail::arg_tag<Arg>)
            return refuse(name, "prepared for another record");
        if ((T == Today::OptionalAfter) != (row->follow_up != nullptr))
            return refuse(name, "Today::OptionalAfter goes with a follow-up, and only there");
        return row;
    }

    SubCommand* claim_ignoring_args(std::string_view name, bool binding);
    SubCommand* claim_shape(std::string_view name, const void* shape, const std::string& labels, bool binding);
    SubCommand* rule_row(std::string_view name, const char* what);
    SubCommand* find(std::string_view name);
    SubCommand* refuse(std::string_view name, const char* why);

    std::vector<SubCommand>& rows_;
    Services& services_;
    std::vector<std::string>& problems_;
};

using RegisterFn = void (*)(Binder&);

// A table of the 72 rows: the dispatch's own declarations and rules first
// (rows*.cpp), then each area's registration function in order. The
// program's table uses kAreas (table.cpp); tests build their own.
class DispatchTable {
public:
    explicit DispatchTable(std::span<const RegisterFn> areas);
    DispatchTable(const DispatchTable&) = delete;
    DispatchTable& operator=(const DispatchTable&) = delete;

    // All 72 rows, in the order of the write table and then the read table.
    const std::vector<SubCommand>& rows() const { return rows_; }
    // Bindings that named no row, bound a row twice or against its
    // declaration, or provided a service twice (empty when sound).
    std::span<const std::string> problems() const { return problems_; }
    const SubCommand* find(std::string_view name) const;
    // The names of the rows that are not bound yet, in table order.
    std::vector<std::string> unbound() const;
    CmdResult<json> run(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now) const;

private:
    std::vector<SubCommand> rows_;
    Services services_;
    std::vector<std::string> problems_;
};

// The program's table, built once on first use.
const DispatchTable& program_table();

const std::vector<SubCommand>& dispatch_table();
std::span<const std::string> dispatch_problems();
const SubCommand* find_sub_command(std::string_view name);

// Runs one sub-command of the program's table: decoding, dates, handler,
// encoding. Unknown names answer "crm/unknown-command" with "operazione
// sconosciuta"; a row not bound yet answers "crm/unknown-command" with
// "operazione non ancora disponibile", after its decoding and dates.
CmdResult<json> run_command(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now);

}  // namespace vt::crm

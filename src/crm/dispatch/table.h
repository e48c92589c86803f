// The dispatch table: one row per CRM sub-command (name, write/read, the
// decoder of its argument record and its handler, bound together), and
// `run_command`, which runs one row on the connection that the entry holds.
//
// The rows' names and their write/read class come from the two name tables
// (names.h). Each area binds its handlers in one registration function,
// listed once in areas.h:
//
//   void register_settings_commands(Binder& b) {
//       b.bind("crm_settings_get", &settings_get);                    // args ignored
//       b.bind<Today::Optional>("crm_settings_set", &settings_set);   // SettingsArg
//   }
//
// A handler is a plain function
//   CmdResult<Res> handler(const Ctx& ctx, Arg& arg)   // Arg a record (record.h)
//   CmdResult<Res> handler(const Ctx& ctx)             // a row that ignores args
// and the binding deduces everything from it: `args` is decoded into Arg by
// the record engine ("crm/invalid-input", "argomenti non validi: ..."), then
// the row's dates are parsed, then the result is encoded (Res = void answers
// null; a record, a vector, an optional or a json value as encode() makes it).
//
// Dates, in this order, the first failure ending the row:
//   1. the row's own date fields, given at binding as {&Arg::from, "from"},
//      {&Arg::to, "to"}: each parsed with its label into ctx.dates[i];
//   2. the day of reference as the template argument says:
//      Today::Required  Arg::today is std::string, parsed into ctx.today;
//      Today::Optional  Arg::today is std::optional<std::string>; none takes
//                       the UTC date of ctx.now;
//      Today::None      not looked at (a row that resolves its day later, as
//                       the member archive does, calls resolve_today itself).
//
// For example a range row:
//   b.bind<Today::Required>("crm_agenda_range", &agenda_range,
//                           {{&RangeArg::from, "from"}, {&RangeArg::to, "to"}});
//   // agenda_range(ctx, arg) reads ctx.dates[0], ctx.dates[1] and ctx.today
// An answer of a particular shape (the {"reasons": [...]} of a booking check)
// is a small result record of its own, declared like any other.
//
// `ctx.now` is the command's time text; handlers that stamp times use it and
// never read the clock. Handlers work only with ctx.conn and never take the
// database lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_error.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/names.h"
#include "crm/errors.h"
#include "crm/record.h"

struct sqlite3;

namespace vt::crm {

struct Ctx {
    sqlite3* conn = nullptr;
    std::string_view now;                   // "YYYY-MM-DDTHH:MM:SSZ", one per command
    std::int64_t today = 0;                 // day of reference (Today::Required / Today::Optional rows)
    std::array<std::int64_t, 2> dates{};    // the row's own date fields, in binding order
};

enum class Today { None, Required, Optional };

template <class Arg>
struct DateField {
    std::string Arg::*member;
    const char* label;
};

using Runner = std::function<CmdResult<json>(const Ctx& ctx, const json& args)>;

struct SubCommand {
    std::string_view name;
    Access access;
    Runner run;  // empty while no area has bound the row
};

namespace detail {

template <class Res>
CmdResult<json> answer(CmdResult<Res>&& r) {
    if (!r) return std::unexpected(std::move(r.error()));
    json out;
    if constexpr (std::is_void_v<Res>) {
        out = nullptr;
    } else {
        out = encode(*r);
    }
    if (auto err = check_encodable(out)) return std::unexpected(err_invalid_input(std::move(*err)));
    return out;
}

}  // namespace detail

class Binder {
public:
    explicit Binder(std::vector<SubCommand>& rows, std::vector<std::string>& problems)
        : rows_(rows), problems_(problems) {}

    template <Today T = Today::None, class Arg, class Res>
    void bind(std::string_view name, CmdResult<Res> (*handler)(const Ctx&, Arg&),
              std::initializer_list<DateField<Arg>> dates = {}) {
        static_assert(Record<Arg>, "the argument of a handler must be a record (record.h)");
        if constexpr (T == Today::Required)
            static_assert(std::is_same_v<decltype(Arg::today), std::string>, "Today::Required needs std::string today");
        if constexpr (T == Today::Optional)
            static_assert(std::is_same_v<decltype(Arg::today), std::optional<std::string>>,
                          "Today::Optional needs std::optional<std::string> today");
        if (dates.size() > std::tuple_size_v<decltype(Ctx::dates)>) {
            problems_.push_back(std::string(name) + ": too many date fields");
            return;
        }
        std::vector<DateField<Arg>> own(dates);
        put(name, [handler, own](const Ctx& base, const json& args) -> CmdResult<json> {
            auto arg = parse_args<Arg>(args);
            if (!arg) return std::unexpected(std::move(arg.error()));
            Ctx ctx = base;
            for (std::size_t i = 0; i < own.size(); ++i) {
                auto day = parse_date_arg(own[i].label, (*arg).*(own[i].member));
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
            return detail::answer(handler(ctx, *arg));
        });
    }

    // A row whose `args` are ignored, whatever they hold.
    template <class Res>
    void bind(std::string_view name, CmdResult<Res> (*handler)(const Ctx&)) {
        put(name, [handler](const Ctx& ctx, const json&) -> CmdResult<json> { return detail::answer(handler(ctx)); });
    }

private:
    void put(std::string_view name, Runner run);
    std::vector<SubCommand>& rows_;
    std::vector<std::string>& problems_;
};

// All 72 rows, in the order of the write table and then the read table.
const std::vector<SubCommand>& dispatch_table();

// Bindings that named no row, or a row already bound (empty when sound).
std::span<const std::string> dispatch_problems();

// The row of `name`, or none.
const SubCommand* find_sub_command(std::string_view name);

// Runs one sub-command: decoding, dates, handler, encoding. Unknown names
// answer "crm/unknown-command"; a row no area has bound yet answers
// "app/non-disponibile".
CmdResult<json> run_command(sqlite3* conn, std::string_view cmd, const json& args, std::string_view now);

}  // namespace vt::crm

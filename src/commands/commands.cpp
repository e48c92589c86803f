/*
 * Looks a command up by name in a constant table and runs it, on the caller's thread or on the
 * pool as its row says. Each row holds two function pointers, one that runs the call and one that
 * only checks its arguments. Both parse the arguments if they came as text, then decode them into
 * the record named by the body's signature. Plain-text refusals, serialised errors and answers all
 * leave as an Outcome.
 */
#include "commands/commands.h"

#include <array>

#include "commands/bodies.h"
#include "common/text.h"
#include "common/thread_pool.h"
#include "wire/json_text.h"

namespace vt::commands {

namespace {

// A body's argument record and answer type, read from its signature.
template <class F>
struct BodyOf;
// Matches only a plain function that takes the handle and its record by reference; a body of
// another shape does not compile as a row.
template <class R, class A>
struct BodyOf<CmdResult<R> (*)(const AppHandle&, A&)> {
    using Args = A;
    using Answer = R;
};

Outcome refused(std::string text) { return {false, std::move(text), {}}; }
Outcome failed(const AppError& e) { return {false, app_error_serialize(e), {}}; }

Outcome answered(CmdResult<json> r) {
    if (!r) return failed(r.error());
    // An answer the body wrote as text already goes out as it is.
    if (std::string* text = wire::json_text_of(*r)) return {true, nullptr, std::move(*text)};
    // Compact output with non-ASCII text kept; invalid UTF-8 becomes the replacement character,
    // where the default handler would throw.
    return {true, nullptr, r->dump(-1, ' ', false, json::error_handler_t::replace)};
}

// Handed on as a value, not as text, so the key order lasts.
Outcome answered(CmdResult<ordered_json> r) {
    if (!r) return failed(r.error());
    return {true, std::move(*r), {}};
}

// A call whose arguments came as text gets them parsed, as the shell
// parses every other call's.
std::optional<Outcome> parse_text(Call& call) {
    // Already parsed calls pass through, so call_crm can hand its call on to call_body whichever
    // way the arguments came.
    if (!call.args_as_text) return std::nullopt;
    ParsedJson parsed = parse_noting_repeats(call.args_text);
    if (parsed.value.is_discarded()) return refused("invalid IPC message");
    call.args = std::move(parsed.value);
    call.repeated = std::move(parsed.repeated);
    call.args_as_text = false;
    // The view is emptied along with owned_text, since it may point into it.
    call.args_text = {};
    call.owned_text.clear();
    return std::nullopt;
}

// Arguments are decoded before the body runs, so a refused call has no effect on the store. A
// standard exception from the body, or from writing out its answer, becomes an "app/interno" error
// instead of reaching the caller.
template <auto Body>
Outcome call_body(const Command& self, const AppHandle& app, Call& call) {
    if (auto bad = parse_text(call)) return std::move(*bad);
    auto args = decode_call<typename BodyOf<decltype(Body)>::Args>(self.name, call);
    if (!args) return refused(std::move(args.error()));
    try {
        return answered(Body(app, *args));
    } catch (const std::exception& e) {
        return failed(app_error_new("app/interno", e.what()));
    }
}

// Bad arguments are refused first, so only a well-formed call learns that the command is not
// available.
template <class A>
Outcome call_unbuilt(const Command& self, const AppHandle&, Call& call) {
    if (auto bad = parse_text(call)) return std::move(*bad);
    auto args = decode_call<A>(self.name, call);
    if (!args) return refused(std::move(args.error()));
    return failed(not_available(self.name));
}

template <class A>
std::optional<std::string> refusal_of(const Command& self, Call& call) {
    // refused() stores its text as a JSON string, which is why it can be read back as one here.
    if (auto bad = parse_text(call)) return bad->value.get<std::string>();
    auto args = decode_call<A>(self.name, call);
    if (!args) return std::move(args.error());
    return std::nullopt;
}

constexpr bool kSync = false;
constexpr bool kAsync = true;

template <auto Body>
constexpr Command row(const char* name, bool async) {
    return {name, async, true, &call_body<Body>, &refusal_of<typename BodyOf<decltype(Body)>::Args>};
}

// The crm row: an import's document, when the call is plainly
// {"cmd":"crm_import","args":{"data":...}}, goes from the text to the
// import's reader without a parsed copy; every other call is parsed.
Outcome call_crm(const Command& self, const AppHandle& app, Call& call) {
    // An empty result means the text is not a plain import; the call is still untouched, so
    // call_body parses it as usual.
    if (call.args_as_text) {
        try {
            if (auto r = crm_import_text(app, call.args_text)) return answered(std::move(*r));
        } catch (const std::exception& e) {
            return failed(app_error_new("app/interno", e.what()));
        }
    }
    return call_body<&crm>(self, app, call);
}

constexpr Command crm_row(const char* name) {
    return {name, kSync, true, &call_crm, &refusal_of<CrmCall>, true};
}

// A row whose body has not landed: its arguments still decode as they will.
template <class A>
constexpr Command unbuilt_row(const char* name, bool async) {
    return {name, async, false, &call_unbuilt<A>, &refusal_of<A>};
}

// The flag picks the thread: the crm and db_ rows run on the caller's, the update and check-in
// rows on the pool. Names must differ, since find returns the first match.
constexpr std::array kRows = {
    crm_row("crm"),
    row<&db_get>("db_get", kSync),
    row<&db_put>("db_put", kSync),
    row<&db_add>("db_add", kSync),
    row<&db_delete>("db_delete", kSync),
    row<&db_get_all>("db_get_all", kSync),
    row<&db_get_all_from_index>("db_get_all_from_index", kSync),
    row<&db_get_all_keys_from_index>("db_get_all_keys_from_index", kSync),
    row<&db_tx>("db_tx", kSync),
    row<&db_is_empty>("db_is_empty", kSync),
    row<&aggiornamento_controlla>("aggiornamento_controlla", kAsync),
    row<&aggiornamento_installa>("aggiornamento_installa", kAsync),
    row<&ingressi_stato>("ingressi_stato", kAsync),
    row<&ingressi_imposta>("ingressi_imposta", kAsync),
    row<&ingressi_collega>("ingressi_collega", kAsync),
    row<&ingressi_chiudi_collegamento>("ingressi_chiudi_collegamento", kAsync),
    row<&ingressi_dispositivi>("ingressi_dispositivi", kAsync),
    row<&ingressi_scollega>("ingressi_scollega", kAsync),
    row<&ingressi_rigenera_certificato>("ingressi_rigenera_certificato", kAsync),
    row<&ingressi_rigenera_radice>("ingressi_rigenera_radice", kAsync),
    row<&ingressi_certificato>("ingressi_certificato", kAsync),
};

}  // namespace

std::span<const Command> table() { return kRows; }

const Command* find(std::string_view name) {
    for (const auto& c : kRows)
        if (name == c.name) return &c;
    return nullptr;
}

std::vector<std::string> unbuilt() {
    std::vector<std::string> out;
    for (const auto& c : kRows)
        if (!c.built) out.emplace_back(c.name);
    return out;
}

AppError not_available(std::string_view name) {
    return app_error_new("app/non-disponibile", fill("il comando {} non e' ancora disponibile", {name}));
}

// The call is taken by value because decoding moves values out of it; the caller's own copy can
// still be run.
Result<void, std::string> decode_args(const Command& cmd, Call call) {
    if (auto why = cmd.refusal(cmd, call)) return std::unexpected(std::move(*why));
    return {};
}

Outcome run(const Command& cmd, const AppHandle& app, Call call) { return cmd.call(cmd, app, call); }

// False means an unknown name, and `answer` is then not called. A synchronous command answers
// before this returns, an asynchronous one from a pool thread, possibly later.
bool invoke_handler(const AppHandle& app, const std::string& name, Call call, std::function<void(Outcome)> answer) {
    const Command* cmd = find(name);
    if (!cmd) return false;
    if (call.args_as_text && cmd->async) {
        // The text outlives the caller's message only as a copy.
        call.owned_text.assign(call.args_text);
        call.args_text = call.owned_text;
    }
    if (!cmd->async) {
        answer(cmd->call(*cmd, app, call));
        return true;
    }
    // The row pointer can be captured as it is, because the table lives as long as the program.
    async_runtime().submit([cmd, app, call = std::move(call), answer = std::move(answer)]() mutable {
        // Moving the call may have moved the characters of a short string, which are stored inside
        // the string object, so the view is pointed at owned_text again.
        if (call.args_as_text) call.args_text = call.owned_text;
        answer(cmd->call(*cmd, app, call));
    });
    return true;
}

}  // namespace vt::commands

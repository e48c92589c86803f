#include "commands/commands.h"

#include <algorithm>
#include <limits>

#include "commands/bodies.h"
#include "commands/json_text.h"
#include "common/text.h"
#include "common/thread_pool.h"

namespace vt::commands {

namespace {

std::vector<Command> build_table() {
    using K = ArgKind;
    struct Row {
        const char* name;
        bool async;
        std::vector<ArgSpec> args;
        Body (*source)(std::string_view);
        OrderedBody (*ordered_source)(std::string_view) = nullptr;
    };
    const Row rows[] = {
        {"crm", false, {{"cmd", K::Text}, {"args", K::Any}}, &crm_body},
        {"db_get", false, {{"store", K::Text}, {"key", K::Key}}, &store_body},
        {"db_put", false, {{"store", K::Text}, {"doc", K::Any}}, &store_body},
        {"db_add", false, {{"store", K::Text}, {"doc", K::Any}}, &store_body},
        {"db_delete", false, {{"store", K::Text}, {"key", K::Key}}, &store_body},
        {"db_get_all", false, {{"store", K::Text}}, &store_body},
        {"db_get_all_from_index", false, {{"store", K::Text}, {"index", K::Text}, {"query", K::KeyArray}}, &store_body},
        {"db_get_all_keys_from_index", false, {{"store", K::Text}, {"index", K::Text}, {"query", K::KeyArray}}, &store_body},
        {"db_tx", false, {{"store", K::Text}, {"ops", K::TxOpArray}}, &store_body},
        {"db_is_empty", false, {}, &store_body},
        {"aggiornamento_controlla", true, {}, nullptr, &update_body},
        {"aggiornamento_installa", true, {}, nullptr, &update_body},
        {"ingressi_stato", true, {}, &checkin_body},
        {"ingressi_imposta", true, {{"attivo", K::Bool}}, &checkin_body},
        {"ingressi_collega", true, {}, &checkin_body},
        {"ingressi_chiudi_collegamento", true, {}, &checkin_body},
        {"ingressi_dispositivi", true, {}, &checkin_body},
        {"ingressi_scollega", true, {{"id", K::Int}}, &checkin_body},
        {"ingressi_rigenera_certificato", true, {}, &checkin_body},
        {"ingressi_rigenera_radice", true, {}, &checkin_body},
        {"ingressi_certificato", true, {}, &checkin_body},
    };
    std::vector<Command> out;
    for (const auto& r : rows)
        out.push_back({r.name, r.async, r.args, r.source ? r.source(r.name) : Body{},
                       r.ordered_source ? r.ordered_source(r.name) : OrderedBody{}});
    return out;
}

// How the JSON decoder names a value in its messages.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const json& v, const char* expected) { return "invalid type: " + describe(v) + ", expected " + expected; }

bool is_i64(const json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return true;
    return v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

bool is_key(const json& v) { return is_i64(v) || v.is_string(); }

constexpr const char* kNotKey = "data did not match any variant of untagged enum Key";

// Checks one value against its kind; the decoder's description on failure.
std::optional<std::string> check(const json& v, ArgKind kind) {
    switch (kind) {
        case ArgKind::Text:
            if (!v.is_string()) return invalid_type(v, "a string");
            return std::nullopt;
        case ArgKind::Bool:
            if (!v.is_boolean()) return invalid_type(v, "a boolean");
            return std::nullopt;
        case ArgKind::Int:
            if (!is_i64(v)) return invalid_type(v, "i64");
            return std::nullopt;
        case ArgKind::Any: return std::nullopt;
        case ArgKind::Key:
            if (!is_key(v)) return std::string(kNotKey);
            return std::nullopt;
        case ArgKind::KeyArray:
            if (!v.is_array()) return invalid_type(v, "a sequence");
            for (const auto& k : v)
                if (!is_key(k)) return std::string(kNotKey);
            return std::nullopt;
        case ArgKind::TxOpArray:
            if (!v.is_array()) return invalid_type(v, "a sequence");
            for (const auto& op : v) {
                if (!op.is_object()) return invalid_type(op, "internally tagged enum TxOp");
                auto tag = op.find("op");
                if (tag == op.end()) return std::string("missing field `op`");
                if (*tag == "put") {
                    if (!op.contains("doc")) return std::string("missing field `doc`");
                } else if (*tag == "delete") {
                    auto k = op.find("key");
                    if (k == op.end()) return std::string("missing field `key`");
                    if (!is_key(*k)) return std::string(kNotKey);
                } else {
                    return "unknown variant " + (tag->is_string() ? "`" + tag->get<std::string>() + "`" : describe(*tag)) +
                           ", expected `put` or `delete`";
                }
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<Command>& table() {
    static const std::vector<Command> t = build_table();
    return t;
}

const Command* find(std::string_view name) {
    for (const auto& c : table())
        if (name == c.name) return &c;
    return nullptr;
}

std::vector<std::string> unbuilt() {
    std::vector<std::string> out;
    for (const auto& c : table())
        if (!c.built()) out.emplace_back(c.name);
    return out;
}

AppError not_available(std::string_view name) {
    return app_error_new("app/non-disponibile", fill("il comando {} non e' ancora disponibile", {name}));
}

namespace {

// Decodes the row's keys; `take` hands over each checked value (a copy, or
// the member moved out of an argument object the caller gave up).
template <class Take>
Result<Args, std::string> decode_each(const Command& cmd, const json& args, bool bytes_payload, Take take) {
    Args out;
    out.reserve(cmd.args.size());
    for (const auto& spec : cmd.args) {
        auto head = [&](const std::string& why) { return fill("invalid args `{}` for command `{}`: {}", {spec.key, cmd.name, why}); };
        if (bytes_payload)
            return std::unexpected(head(fill("command {} expected a value for key {} but the IPC call used a bytes payload", {cmd.name, spec.key})));
        if (!args.is_object() || !args.contains(spec.key))
            return std::unexpected(head(fill("command {} missing required key {}", {cmd.name, spec.key})));
        const json& v = args[spec.key];
        if (auto err = check(v, spec.kind)) return std::unexpected(head(*err));
        out.push_back(take(spec.key));
    }
    return out;
}

}  // namespace

Result<Args, std::string> decode_args(const Command& cmd, const json& args, bool bytes_payload) {
    return decode_each(cmd, args, bytes_payload, [&](const char* key) { return args[key]; });
}

Outcome run(const Command& cmd, const AppHandle& app, json args, bool bytes_payload) {
    auto decoded = decode_each(cmd, args, bytes_payload, [&](const char* key) { return std::move(args[key]); });
    if (!decoded) return {false, decoded.error(), {}};
    if (!cmd.built()) return {false, app_error_serialize(not_available(cmd.name)), {}};
    try {
        if (cmd.ordered_body) {
            CmdResult<ordered_json> r = cmd.ordered_body(app, *decoded);
            if (!r) return {false, app_error_serialize(r.error()), {}};
            return {true, std::move(*r), {}};
        }
        CmdResult<json> r = cmd.body(app, *decoded);
        if (!r) return {false, app_error_serialize(r.error()), {}};
        // An answer the body wrote as text already goes out as it is.
        if (std::string* text = json_text_of(*r)) return {true, nullptr, std::move(*text)};
        return {true, nullptr, r->dump(-1, ' ', false, json::error_handler_t::replace)};
    } catch (const std::exception& e) {
        return {false, app_error_serialize(app_error_new("app/interno", e.what())), {}};
    }
}

bool invoke_handler(const AppHandle& app, const std::string& name, json args, bool bytes_payload,
                    std::function<void(Outcome)> answer) {
    const Command* cmd = find(name);
    if (!cmd) return false;
    if (!cmd->async) {
        answer(run(*cmd, app, std::move(args), bytes_payload));
        return true;
    }
    async_runtime().submit([cmd, app, args = std::move(args), bytes_payload, answer = std::move(answer)]() mutable {
        answer(run(*cmd, app, std::move(args), bytes_payload));
    });
    return true;
}

}  // namespace vt::commands

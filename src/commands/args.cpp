/*
 * Turns the JSON arguments of store calls into keys, operations and batches, and words the
 * refusals of a call's keys. decode_call reaches these functions through detail::decode_key, one
 * record key at a time. A decoded put only borrows its document, so a batch keeps the source array
 * beside its operations.
 */
#include "commands/args.h"

namespace vt::wire {

template <>
DecodeError decode_value<store::Key>(const json& v, store::Key& out) {
    auto key = store::decode_key(v);
    if (!key) return key.error();
    out = std::move(*key);
    return std::nullopt;
}

// The checks run in a fixed order, so `store` is judged before the tag: {"op":"move","store":5} is
// refused for its store, not for the unknown variant.
template <>
DecodeError decode_value<store::TxOp>(const json& v, store::TxOp& out) {
    if (!v.is_object()) return detail::invalid_type(v, "internally tagged enum TxOp");
    auto tag = v.find("op");
    if (tag == v.end()) return detail::missing_field("op");
    std::string target;
    if (auto s = v.find("store"); s != v.end()) {
        if (!s->is_string()) return detail::invalid_type(*s, "a string");
        target = s->get<std::string>();
    }
    if (*tag == "put") {
        auto doc = v.find("doc");
        if (doc == v.end()) return detail::missing_field("doc");
        out = {store::TxOpKind::Put, &*doc, store::Key{}, std::move(target)};
        return std::nullopt;
    }
    if (*tag == "delete") {
        auto key = v.find("key");
        if (key == v.end()) return detail::missing_field("key");
        out = {store::TxOpKind::Delete, nullptr, store::Key{}, std::move(target)};
        return decode_value(*key, out.key);
    }
    return "unknown variant " + (tag->is_string() ? "`" + tag->get<std::string>() + "`" : detail::describe_found(*tag)) +
           ", expected `put` or `delete`";
}

}  // namespace vt::wire

namespace vt::commands {

// The array is moved into `out` before decoding because each put points at a document inside it.
// Moving the whole TxOps keeps those pointers good; a copy's items would still point into the
// first one's array.
wire::DecodeError decode_taking(json&& v, TxOps& out, const std::vector<RepeatedMember>& repeated) {
    out.source = std::move(v);
    if (!out.source.is_array()) return wire::detail::invalid_type(out.source, "a sequence");
    out.items.clear();
    out.items.reserve(out.source.size());
    std::size_t index = 0;
    for (const json& item : out.source) {
        store::TxOp op;
        if (auto err = wire::decode_value(item, op)) return err;
        // Only repeats in the operation object itself count: "/1" is the second operation, while a
        // repeat at "/1/doc" passes.
        if (!repeated.empty()) {
            const std::string here = "/" + std::to_string(index);
            for (const auto& r : repeated)
                if (r.object == here) return fill("duplicate field `{}`", {r.key});
        }
        out.items.push_back(std::move(op));
        ++index;
    }
    return std::nullopt;
}

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
    return fill("invalid args `{}` for command `{}`: {}", {key, command, why});
}

// For `doc` of db_put: "invalid args `doc` for command `db_put`: command db_put missing required
// key doc".
std::string missing_key(std::string_view key, std::string_view command) {
    return invalid_args(key, command, fill("command {} missing required key {}", {command, key}));
}

std::string bytes_payload(std::string_view key, std::string_view command) {
    return invalid_args(key, command,
                        fill("command {} expected a value for key {} but the IPC call used a bytes payload", {command, key}));
}

}  // namespace detail

}  // namespace vt::commands

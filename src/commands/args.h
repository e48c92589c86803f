// The commands' argument records and how a call decodes into one: every key
// of the record is required and read in declaration order, each value by
// the record engine (a `Key`, a list of them and the batch of `db_tx` are
// kinds of their own), and the first refused key gives the shell's plain
// text "invalid args `{}` for command `{}`: {}".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "common/text.h"
#include "store/document.h"
#include "wire/record.h"

// ---- the shell's own argument kinds, for the record engine ------------------

namespace vt::wire {

// A JSON integer within the signed 64-bit range, else a JSON string; the
// decoder's "data did not match any variant of untagged enum Key" otherwise.
template <>
DecodeError decode_value<store::Key>(const json& v, store::Key& out);

// An object tagged by "op": "put" with `doc`, "delete" with `key`, and an
// optional text `store` naming another collection than the batch's; other
// members are ignored. `doc` points into `v`.
template <>
DecodeError decode_value<store::TxOp>(const json& v, store::TxOp& out);

}  // namespace vt::wire

namespace vt::commands {

// The batch of db_tx: the operations point into `source`, the argument's
// array taken over from the call.
struct TxOps {
    json source;
    std::vector<store::TxOp> items;
};

// Decodes the batch in order; an operation object that gives a member twice
// fails it whole ("duplicate field `{}`"), as any other refused operation.
wire::DecodeError decode_taking(json&& v, TxOps& out, const std::vector<RepeatedMember>& repeated);

// ---- the argument records of the rows ---------------------------------------

struct NoArgs {
    static constexpr const char* kRecord = "NoArgs";
    static constexpr auto fields() { return std::tuple{}; }
};

struct CrmCall {
    std::string cmd;
    json args;  // any value, null included
    static constexpr const char* kRecord = "CrmCall";
    static constexpr auto fields() { return std::tuple{wire::rec::req("cmd", &CrmCall::cmd), wire::rec::req("args", &CrmCall::args)}; }
};

struct StoreName {
    std::string store;
    static constexpr const char* kRecord = "StoreName";
    static constexpr auto fields() { return std::tuple{wire::rec::req("store", &StoreName::store)}; }
};

struct StoreKey {
    std::string store;
    store::Key key;
    static constexpr const char* kRecord = "StoreKey";
    static constexpr auto fields() {
        return std::tuple{wire::rec::req("store", &StoreKey::store), wire::rec::req("key", &StoreKey::key)};
    }
};

struct StoreDoc {
    std::string store;
    json doc;
    static constexpr const char* kRecord = "StoreDoc";
    static constexpr auto fields() {
        return std::tuple{wire::rec::req("store", &StoreDoc::store), wire::rec::req("doc", &StoreDoc::doc)};
    }
};

struct IndexQuery {
    std::string store;
    std::string index;
    std::vector<store::Key> query;
    static constexpr const char* kRecord = "IndexQuery";
    static constexpr auto fields() {
        return std::tuple{wire::rec::req("store", &IndexQuery::store), wire::rec::req("index", &IndexQuery::index),
                          wire::rec::req("query", &IndexQuery::query)};
    }
};

struct StoreOps {
    std::string store;
    TxOps ops;
    static constexpr const char* kRecord = "StoreOps";
    static constexpr auto fields() {
        return std::tuple{wire::rec::req("store", &StoreOps::store), wire::rec::req("ops", &StoreOps::ops)};
    }
};

// ingressi_imposta
struct CheckinSwitch {
    bool attivo = false;
    static constexpr const char* kRecord = "CheckinSwitch";
    static constexpr auto fields() { return std::tuple{wire::rec::req("attivo", &CheckinSwitch::attivo)}; }
};

// ingressi_scollega
struct DeviceId {
    std::int64_t id = 0;
    static constexpr const char* kRecord = "DeviceId";
    static constexpr auto fields() { return std::tuple{wire::rec::req("id", &DeviceId::id)}; }
};

// ---- decoding a call -----------------------------------------------------------

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why);
std::string missing_key(std::string_view key, std::string_view command);
std::string bytes_payload(std::string_view key, std::string_view command);

// One key of the record: present, then decoded (a value of any kind is
// taken over from the call unexamined).
template <class T>
std::optional<std::string> decode_key(std::string_view command, const char* key, Call& call, T& out) {
    if (call.bytes_payload) return bytes_payload(key, command);
    if (!call.args.is_object()) return missing_key(key, command);
    auto it = call.args.find(key);
    if (it == call.args.end()) return missing_key(key, command);
    wire::DecodeError err;
    if constexpr (std::is_same_v<T, json>) {
        out = std::move(*it);
    } else if constexpr (requires { decode_taking(std::move(*it), out, call.repeated); }) {
        err = decode_taking(std::move(*it), out,
                            call.repeated.empty() ? call.repeated : repeats_under(call.repeated, "/" + pointer_token(key)));
    } else {
        err = wire::decode_value(*it, out);
    }
    if (err) return invalid_args(key, command, *err);
    return std::nullopt;
}

}  // namespace detail

// Decodes the call into the record A, key by key in declaration order.
template <wire::Record A>
Result<A, std::string> decode_call(std::string_view command, Call& call) {
    A out{};
    std::optional<std::string> refused;
    std::apply(
        [&](const auto&... f) {
            (void)(((refused = detail::decode_key(command, f.name, call, out.*(f.member))), !refused) && ...);
        },
        A::fields());
    if (refused) return std::unexpected(std::move(*refused));
    return out;
}

}  // namespace vt::commands

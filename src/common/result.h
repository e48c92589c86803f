// Result values shared by every module: failures travel as values, never as
// exceptions across a module boundary.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vt {

// A generic failure: a short code and a readable message. Modules with a
// richer vocabulary (the store, the CRM) define their own error types and use
// Result<T, TheirError>.
struct Error {
    std::string code;
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class T, class E = Error>
using Result = std::expected<T, E>;

template <class E>
inline std::unexpected<E> fail(E e) {
    return std::unexpected<E>(std::move(e));
}

inline std::unexpected<Error> fail(std::string code, std::string message) {
    return std::unexpected<Error>(Error{std::move(code), std::move(message)});
}

}  // namespace vt

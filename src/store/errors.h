// The database layer's error: eight kinds with fixed codes and Italian
// messages, the conversion from SQLite failures, and the two answers for a
// database that cannot be reached.
#pragma once

#include <cstdint>
#include <string>

#include "common/app_error.h"

namespace vt::store {

enum class StoreErrorKind : int {
    Io = 0,
    Corrupt = 1,
    Locked = 2,
    UnknownStore = 3,
    UnknownIndex = 4,
    MissingKey = 5,
    Constraint = 6,
    SchemaTooNew = 7,
};

struct StoreError {
    StoreErrorKind kind = StoreErrorKind::Io;
    std::string text;               // io, corrupt: the failure's text; unknown_*: the name; missing_key: the key path
    std::int64_t found = 0;         // schema_too_new
    std::int64_t supported = 0;     // schema_too_new

    static StoreError io(std::string t) { return {StoreErrorKind::Io, std::move(t)}; }
    static StoreError corrupt(std::string t) { return {StoreErrorKind::Corrupt, std::move(t)}; }
    static StoreError locked() { return {StoreErrorKind::Locked, {}}; }
    static StoreError unknown_store(std::string n) { return {StoreErrorKind::UnknownStore, std::move(n)}; }
    static StoreError unknown_index(std::string n) { return {StoreErrorKind::UnknownIndex, std::move(n)}; }
    static StoreError missing_key(std::string p) { return {StoreErrorKind::MissingKey, std::move(p)}; }
    static StoreError constraint() { return {StoreErrorKind::Constraint, {}}; }
    static StoreError schema_too_new(std::int64_t found, std::int64_t supported) {
        return {StoreErrorKind::SchemaTooNew, {}, found, supported};
    }
    bool operator==(const StoreError&) const = default;
};

const char* store_error_code(const StoreError& e);
std::string store_error_message(const StoreError& e);
AppError store_error_to_command_error(const StoreError& e);

// From a SQLite result code and SQLite's message for it (may be null: the
// description of the code is used).
StoreError store_error_from_sqlite(int rc, const char* message);

// The answers of a database that cannot be reached.
AppError lock_poisoned_error();  // {"db/locked", "accesso al database non disponibile"}
AppError unavailable_error(const std::string* path, const std::string* reason);

}  // namespace vt::store

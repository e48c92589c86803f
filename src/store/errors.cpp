/*
 * Sorts SQLite failures into the store's error kinds and turns a StoreError into the code and
 * message handed to the command layer. The kind alone selects both; the other fields only fill the
 * message. The last two functions build errors for an unreachable database directly, without a
 * StoreError.
 */
#include "store/errors.h"

#include <sqlite3.h>

#include "common/text.h"

namespace vt::store {

const char* store_error_code(const StoreError& e) {
    // Indexed by the kind's numeric value, so the order must follow StoreErrorKind: Locked is 2
    // and gives "db/locked". A new kind needs its entry here.
    static constexpr const char* kCodes[] = {"db/io",         "db/corrupt",     "db/locked",     "db/unknown-store",
                                             "db/unknown-index", "db/missing-key", "db/constraint", "db/schema-too-new"};
    return kCodes[static_cast<int>(e.kind)];
}

std::string store_error_message(const StoreError& e) {
    switch (e.kind) {
        case StoreErrorKind::Io: return fill("errore di accesso al file: {}", {e.text});
        case StoreErrorKind::Corrupt: return fill("database illeggibile o corrotto: {}", {e.text});
        case StoreErrorKind::Locked: return "database occupato da un altro processo";
        case StoreErrorKind::UnknownStore: return fill("store sconosciuto: {}", {e.text});
        case StoreErrorKind::UnknownIndex: return fill("indice sconosciuto: {}", {e.text});
        case StoreErrorKind::MissingKey: return fill("documento senza la proprieta' chiave \u00AB{}\u00BB", {e.text});
        case StoreErrorKind::Constraint: return "chiave gia' presente: add non sovrascrive";
        case StoreErrorKind::SchemaTooNew:
            return fill("database allo schema {}, questa versione ne conosce solo fino a {}",
                        {std::to_string(e.found), std::to_string(e.supported)});
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return {};
}

AppError store_error_to_command_error(const StoreError& e) {
    return app_error_new(store_error_code(e), store_error_message(e));
}

StoreError store_error_from_sqlite(int rc, const char* message) {
    // An empty message falls back to the code's description, as a null one does.
    std::string text = message && *message ? message : sqlite3_errstr(rc);
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, becomes 19, which is
    // SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return StoreError::locked();
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return StoreError::corrupt(std::move(text));
        case SQLITE_CONSTRAINT: return StoreError::constraint();
        default: return StoreError::io(std::move(text));
    }
}

// Has the same code as the Locked kind; only the message tells them apart.
AppError lock_poisoned_error() { return app_error_new("db/locked", "accesso al database non disponibile"); }

AppError unavailable_error(const std::string* path, const std::string* reason) {
    return app_error_new("db/unavailable", fill("database non disponibile ({}): {}",
                                                {path ? *path : std::string("percorso non determinabile"),
                                                 reason ? *reason : std::string("motivo sconosciuto")}));
}

}  // namespace vt::store

// The store's error vocabulary: codes and messages of the eight kinds, the
// conversion of SQLite failures, and the two answers of an unreachable
// database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "store/errors.h"

namespace vt::test {
namespace {

using store::StoreError;
using store::StoreErrorKind;

// Compares store errors with the exact codes and Italian messages that callers receive. Errors are
// built directly, converted from SQLite result codes, or produced for a database that cannot be
// used at all. No database is opened, so the tables below fix the mapping by themselves. A change
// to a code or message has to be made here too.
TEST(StoreErrors, CodesAndMessages) {
    struct Case {
        StoreError e;
        const char* code;
        std::string message;
    };
    // The last entry is the smallest signed 64-bit value. It is written as -9223372036854775807 -
    // 1 because 9223372036854775808 does not fit the signed type.
    const Case cases[] = {
        {StoreError::io("disk I/O error"), "db/io", "errore di accesso al file: disk I/O error"},
        {StoreError::corrupt("file is not a database"), "db/corrupt", "database illeggibile o corrotto: file is not a database"},
        {StoreError::locked(), "db/locked", "database occupato da un altro processo"},
        {StoreError::unknown_store("Athletes"), "db/unknown-store", "store sconosciuto: Athletes"},
        {StoreError::unknown_index("byVaultSession"), "db/unknown-index", "indice sconosciuto: byVaultSession"},
        {StoreError::missing_key("vaultId"), "db/missing-key", "documento senza la proprieta' chiave \u00ABvaultId\u00BB"},
        {StoreError::constraint(), "db/constraint", "chiave gia' presente: add non sovrascrive"},
        {StoreError::schema_too_new(2, 1), "db/schema-too-new", "database allo schema 2, questa versione ne conosce solo fino a 1"},
        {StoreError::schema_too_new(-9223372036854775807 - 1, 5), "db/schema-too-new",
         "database allo schema -9223372036854775808, questa versione ne conosce solo fino a 5"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(store::store_error_code(c.e), c.code);
        EXPECT_EQ(store::store_error_message(c.e), c.message);
        // The command error must carry the same code and message as the two functions above, so
        // the three cannot drift apart.
        EXPECT_EQ(store::store_error_to_command_error(c.e), app_error_new(c.code, c.message));
    }
}

// Extended result codes are sorted by their primary code, held in the low 8 bits:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 255 = 5, which is SQLITE_BUSY.
TEST(StoreErrors, FromSqlite) {
    struct Case {
        int rc;
        const char* msg;
        StoreError want;
    };
    // Codes outside the busy, corrupt and constraint groups become io errors, which keep the
    // SQLite message. With a null or empty message, the text comes from sqlite3_errstr.
    const Case cases[] = {
        {SQLITE_BUSY, "database is locked", StoreError::locked()},
        {SQLITE_BUSY_SNAPSHOT, nullptr, StoreError::locked()},
        {SQLITE_LOCKED, "database table is locked", StoreError::locked()},
        {SQLITE_CORRUPT, "database disk image is malformed", StoreError::corrupt("database disk image is malformed")},
        {SQLITE_NOTADB, "file is not a database", StoreError::corrupt("file is not a database")},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: meta.key", StoreError::constraint()},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed", StoreError::constraint()},
        {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", StoreError::constraint()},
        {SQLITE_IOERR_READ, "disk I/O error", StoreError::io("disk I/O error")},
        {SQLITE_FULL, nullptr, StoreError::io(sqlite3_errstr(SQLITE_FULL))},
        {SQLITE_CANTOPEN, "", StoreError::io(sqlite3_errstr(SQLITE_CANTOPEN))},
        {SQLITE_MISMATCH, "datatype mismatch", StoreError::io("datatype mismatch")},
    };
    for (const auto& c : cases) EXPECT_EQ(store::store_error_from_sqlite(c.rc, c.msg), c.want) << c.rc;
}

// A poisoned lock reuses the code db/locked with a message of its own, so the code alone does not
// tell it from a busy database.
TEST(StoreErrors, UnreachableDatabase) {
    EXPECT_EQ(store::lock_poisoned_error(), app_error_new("db/locked", "accesso al database non disponibile"));
    const std::string path = "/data/ventora-studio/studio.db", reason = "database allo schema 3, questa versione ne conosce solo fino a 1";
    EXPECT_EQ(store::unavailable_error(&path, &reason),
              app_error_new("db/unavailable", "database non disponibile (" + path + "): " + reason));
    // Path and reason are optional pointers, and a null one is replaced by its own fallback text.
    EXPECT_EQ(store::unavailable_error(nullptr, nullptr),
              app_error_new("db/unavailable", "database non disponibile (percorso non determinabile): motivo sconosciuto"));
}

}  // namespace
}  // namespace vt::test

/*
 * Builds the database state from a path or a path error, and closes its connection when the state
 * is destroyed.
 */
#include "store/db.h"

#include <sqlite3.h>

#include "store/open.h"
#include "store/sql.h"

namespace vt::store {

Db::~Db() {
    close_connection(conn);
}

std::unique_ptr<Db> new_db_state(const Result<std::filesystem::path>& path) {
    if (!path) {
        auto db = std::make_unique<Db>();
        db->reason = path.error().message;
        return db;
    }
    return open_db_state(*path);
}

}  // namespace vt::store

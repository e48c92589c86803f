#include "store/db.h"

#include <sqlite3.h>

namespace vt::store {

Db::~Db() {
    if (conn) sqlite3_close_v2(conn);
}

std::unique_ptr<Db> new_db_state(const Result<std::filesystem::path>& path) {
    auto db = std::make_unique<Db>();
    if (!path) {
        db->reason = path.error().message;
        return db;
    }
    db->path = *path;
    db->reason = "apertura del database non ancora disponibile";
    return db;
}

}  // namespace vt::store

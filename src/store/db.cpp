#include "store/db.h"

#include <sqlite3.h>

#include "store/open.h"

namespace vt::store {

Db::~Db() {
    if (conn) sqlite3_close_v2(conn);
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

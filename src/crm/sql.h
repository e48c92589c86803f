// The CRM's names for the one SQL layer of store/sql.h: statements and texts
// of statements whose failures are command errors, converted as the store
// converts its own.
//
//   auto plan = Stmt(conn, kSelectPlan, id).one(read_record<Plan>, plan_not_found);
//   auto ids = Stmt(conn, kIdsOf, member).all([](const SqlRow& r) { return r.column_int(0); });
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/app_error.h"
#include "store/savepoint.h"
#include "store/sql.h"

namespace vt::crm {

using Stmt = store::Statement<AppError>;
using store::changes;
using store::Savepoint;
using store::SavepointSql;
using store::SqlRow;

// Executes a text of one or more statements without parameters.
inline CmdResult<void> exec_sql(sqlite3* conn, const char* sql) { return store::exec_sql<AppError>(conn, sql); }

// "[1,2,3]": ids bound as one JSON text, read by json_each.
inline std::string id_list(const std::vector<std::int64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out.push_back(',');
        out += std::to_string(ids[i]);
    }
    out.push_back(']');
    return out;
}

}  // namespace vt::crm

// The `crm` command: the name's one lookup, the command's time, the database
// lock with the write transaction of its runner, and the settings read under
// the lock (the jobs of the check-in server run through crm/db_lock.h).
//
//   crm: the row from the program's table (crm/areas.h), then, in
//   run_crm_command, the runner's lock and transaction around the table's
//   run of that row (dispatch/table.h), where a handler's exception becomes
//   an answer.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "common/result.h"
#include "crm/db_lock.h"
#include "crm/settings/settings.h"
#include "store/db.h"

struct sqlite3;

namespace vt::crm {

using json = nlohmann::json;

struct Row;

// The current UTC time; production passes system_clock_now, tests fix it.
using Clock = std::function<std::chrono::system_clock::time_point()>;
std::chrono::system_clock::time_point system_clock_now();

// The command's time text from a clock reading: whole seconds (fraction cut
// off, a reading before 1970 counts as 0), "YYYY-MM-DDTHH:MM:SSZ".
std::string now_text(std::chrono::system_clock::time_point t);

// What `crm` answers for a sub-command whose handler writes its answer as
// text (the export): that text as a json value (Value, for callers that look
// into the answer), or the text itself as wire/json_text.h carries it
// (Text, for the command layer, which sends it to the page unchanged).
enum class AnswerForm { Value, Text };

// The body of `crm`. The name is looked up once in the program's table; an
// unknown name is refused before the clock is read or the database touched;
// otherwise the time is taken once and the row runs under the lock.
CmdResult<json> crm(store::Db& db, std::string_view cmd, const json& args, const Clock& clock,
                    AnswerForm form = AnswerForm::Value);

// crm_import from the document's text, as `crm` runs it from a parsed
// value: under the lock, in the runner's write transaction; the document is
// read as it is parsed (backup.h, import_crm_text).
CmdResult<json> crm_import_text(store::Db& db, std::string_view document);

// Under the Db lock: "db/locked" for a poisoned lock, "db/unavailable" with
// the path and the reason when no connection is open, else the row's run; a
// write sub-command inside the runner's BEGIN DEFERRED ... COMMIT (rolled
// back on any failure, the COMMIT's included), a read one without a
// transaction. `row` is a row of the program's table.
CmdResult<json> run_crm_command(store::Db& db, const Row& row, const json& args, std::string_view now);

// The CRM settings read under the Db lock.
CmdResult<CrmSettings> load_crm_settings_locked(store::Db& db);

}  // namespace vt::crm

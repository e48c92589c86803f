// The bodies the command table's rows point at, each taking its decoded
// argument record: the store's nine, the crm entry and the two update
// commands. The check-in server's rows have none yet.
#pragma once

#include "commands/args.h"

namespace vt::commands {

// store_commands.cpp: one document operation each under the Db lock.
CmdResult<json> db_get(const AppHandle& app, StoreKey& a);
CmdResult<json> db_put(const AppHandle& app, StoreDoc& a);
CmdResult<json> db_add(const AppHandle& app, StoreDoc& a);
CmdResult<json> db_delete(const AppHandle& app, StoreKey& a);
CmdResult<json> db_get_all(const AppHandle& app, StoreName& a);
CmdResult<json> db_get_all_from_index(const AppHandle& app, IndexQuery& a);
CmdResult<json> db_get_all_keys_from_index(const AppHandle& app, IndexQuery& a);
CmdResult<json> db_tx(const AppHandle& app, StoreOps& a);
CmdResult<json> db_is_empty(const AppHandle& app, NoArgs& a);

// crm_commands.cpp
CmdResult<json> crm(const AppHandle& app, CrmCall& a);

// update_commands.cpp: their answers keep their key order (UpdateInfo's four
// keys are fixed).
CmdResult<ordered_json> aggiornamento_controlla(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> aggiornamento_installa(const AppHandle& app, NoArgs& a);

}  // namespace vt::commands

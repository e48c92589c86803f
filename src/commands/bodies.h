// The bodies the command table's rows point at, each taking its decoded
// argument record: the store's nine, the crm entry and the two update
// commands and the check-in server's nine.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "commands/args.h"
#include "crm/devices/devices.h"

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
// The crm arguments as text: when they are plainly
// {"cmd":"crm_import","args":{"data":document}} on an open database, the
// import read straight from the document's text; otherwise none, and the
// call goes the parsed way.
std::optional<CmdResult<json>> crm_import_text(const AppHandle& app, std::string_view args_text);

// update_commands.cpp: their answers keep their key order (UpdateInfo's four
// keys are fixed).
CmdResult<ordered_json> aggiornamento_controlla(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> aggiornamento_installa(const AppHandle& app, NoArgs& a);

// ingressi_commands.cpp: the check-in server's records keep their key order.
CmdResult<ordered_json> ingressi_stato(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> ingressi_imposta(const AppHandle& app, CheckinSwitch& a);
CmdResult<ordered_json> ingressi_collega(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> ingressi_chiudi_collegamento(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> ingressi_dispositivi(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> ingressi_scollega(const AppHandle& app, DeviceId& a);
CmdResult<ordered_json> ingressi_rigenera_certificato(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> ingressi_rigenera_radice(const AppHandle& app, NoArgs& a);
CmdResult<ordered_json> ingressi_certificato(const AppHandle& app, NoArgs& a);

// The device list and the revocation under the Db lock, without a
// transaction: "db/locked", "db/unavailable" or the devices' own errors.
CmdResult<std::vector<crm::Device>> list_devices_with_db(const AppHandle& app);
CmdResult<void> revoke_device_with_db(const AppHandle& app, std::int64_t id, const std::string& now);

}  // namespace vt::commands

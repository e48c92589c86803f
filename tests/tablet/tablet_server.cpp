// The check-in server alone, for the tablet page's browser tests and its
// benchmark: a studio database in a folder the caller names, the tablet
// switch on, two members with their QR codes and PINs, and the server on the
// loopback addresses given (the program itself only ever listens on the LAN).
// The members are Anna, Luca, Marco and Sara.
// Usage: vt_tablet_server <folder> <port> <address>[,<address>...]
// Prints one JSON line when it listens: {"port", "url" (a pairing link),
// "impronta", "members": [{"firstName", "code", "pin"}]}, then answers lines
// on standard input: "pair" (a new pairing link), "visits" (the visits stored,
// {"visits": [{"firstName", "direction", "source", "clientId"}]}), "pin off",
// "pin on"; end of input stops the server. Started again on the same folder
// and port it keeps its certificate, devices and visits.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crm/dispatch/entry.h"
#include "crm/install.h"
#include "checkin_server/startup.h"
#include "checkin_server/watchdog.h"
#include "checkin_server/view.h"
#include "store/db.h"

namespace {

using json = nlohmann::json;
using namespace vt;

json crm_ok(store::Db& db, std::string_view cmd, const json& args) {
    auto r = crm::crm(db, cmd, args, [] { return std::chrono::system_clock::now(); });
    if (!r) {
        std::cerr << "vt_tablet_server: " << cmd << ": " << r.error().code << " " << r.error().message << "\n";
        std::exit(1);
    }
    return *r;
}

void settings(store::Db& db, bool pins, std::int64_t port) {
    crm_ok(db, "crm_settings_set", {{"settings",
                                     {{"enrollmentFeeCents", 0},
                                      {"checkinPinEnabled", pins},
                                      {"checkinTabletEnabled", true},
                                      {"checkinAttendanceEnabled", false},
                                      {"checkinPort", port}}}});
}

constexpr const char* kMembersSql =
    "SELECT first_name, checkin_code, checkin_pin FROM members WHERE checkin_code IS NOT NULL ORDER BY id";
constexpr const char* kVisitsSql =
    "SELECT m.first_name, v.direction, v.source, coalesce(v.client_id, '') FROM crm_visits v "
    "JOIN members m ON m.id = v.member_id ORDER BY v.id";

json rows(store::Db& db, const char* sql, const std::vector<const char*>& names) {
    std::lock_guard lk(db.mu);
    json out = json::array();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.conn, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::cerr << "vt_tablet_server: " << sqlite3_errmsg(db.conn) << "\n";
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        json row = json::object();
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            auto* t = sqlite3_column_text(st, i);
            row[names[i]] = t ? reinterpret_cast<const char*>(t) : "";
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: vt_tablet_server <folder> <port> <address>[,<address>...]\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const auto port = static_cast<std::uint16_t>(std::stoi(argv[2]));
    std::vector<std::string> addresses;
    {
        std::istringstream in(argv[3]);
        for (std::string a; std::getline(in, a, ',');)
            if (a.rfind("127.", 0) == 0) addresses.push_back(a);
    }
    if (addresses.empty()) {
        std::cerr << "vt_tablet_server: only loopback addresses (127.x.y.z)\n";
        return 2;
    }
    std::filesystem::create_directories(dir);
    crm::install();
    AppHandle app;
    app.states = std::make_shared<States>();
    app.states->manage(store::new_db_state(Result<std::filesystem::path>(dir / "studio.db")));
    app.emit = [](const std::string&, const json&) {};
    app.dispatch = [](std::function<void()> fn) { fn(); };
    app.exit = [] {};
    store::Db& db = app.states->get<store::Db>();

    if (rows(db, kMembersSql, {"firstName", "code", "pin"}).empty()) {
        settings(db, true, port ? port : 8787);
        for (auto [first, pin] : {std::pair{"Anna", "135790"}, std::pair{"Luca", "246801"},
                                  std::pair{"Marco", "357913"}, std::pair{"Sara", "468024"}}) {
            const auto id = crm_ok(db, "crm_member_create", {{"input", {{"firstName", first}, {"lastName", "Rossi"}}}})["id"];
            crm_ok(db, "crm_member_checkin_codes", {{"memberId", id}});
            crm_ok(db, "crm_member_set_pin", {{"memberId", id}, {"pin", pin}});
        }
    }

    ingressi::Ambiente a;
    a.addresses = [addresses] { return addresses; };
    a.default_route = [] { return std::optional<ingressi::IpAddr>(); };
    a.data_dir = [dir]() -> Result<std::filesystem::path, std::string> { return dir / "dati"; };
    app.states->manage(std::make_unique<ingressi::Stato>(std::move(a)));
    auto& stato = app.states->get<ingressi::Stato>();
    {
        std::lock_guard lk(stato.server_mu);
        if (auto r = ingressi::restart_server(stato, port, app); !r) {
            std::cerr << "vt_tablet_server: " << r.error() << "\n";
            return 1;
        }
    }
    auto link = [&] {
        auto l = ingressi::open_pairing_window(stato);
        json out = {{"port", stato.server->addresses.at(0).port}};
        if (l) {
            out["url"] = (*l)["url"];
            out["impronta"] = (*l)["impronta"];
        }
        return out;
    };
    json first = link();
    first["members"] = rows(db, kMembersSql, {"firstName", "code", "pin"});
    std::cout << first.dump() << std::endl;

    for (std::string line; std::getline(std::cin, line);) {
        if (line == "pair") std::cout << link().dump() << std::endl;
        else if (line == "visits")
            std::cout << json{{"visits", rows(db, kVisitsSql, {"firstName", "direction", "source", "clientId"})}}.dump()
                      << std::endl;
        else if (line == "pin off" || line == "pin on") {
            settings(db, line == "pin on", stato.server->addresses.at(0).port);
            std::cout << "{}" << std::endl;
        } else std::cout << json{{"error", "unknown line"}}.dump() << std::endl;
    }
    ingressi::stop_watchdog(stato);
    ingressi::stop_server(stato);
    return 0;
}

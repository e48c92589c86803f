// The program as the window tests run it: identical to the real one but for
// the file dialog, where a stand-in answers for the person who picks a file,
// and for the updater's trust, which a test can point at its own server.
// VT_TEST_PICK holds the paths to answer (one per line; empty: cancelled);
// VT_TEST_DIALOG_LOG, when set, receives the options of each opening as JSON.
// VT_TEST_UPDATE_CA_PEM_FILE names a PEM file of the authority to trust for
// the update endpoint; VT_TEST_UPDATE_PUBKEY is the minisign public key
// (base64 of the key file) that checks the packages. VT_TEST_CHECKIN_ADDRESSES
// lists the loopback addresses (comma-separated) the check-in server listens
// on in place of the LAN's.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "main/app.h"

namespace {

class ScriptedDialog final : public vt::shell::FileDialog {
public:
    void open(const vt::shell::DialogOptions& o, std::function<void(std::vector<std::string>)> done) override {
        if (const char* log = std::getenv("VT_TEST_DIALOG_LOG")) {
            nlohmann::json filters = nlohmann::json::array();
            for (const auto& f : o.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
            nlohmann::json j = {{"title", o.title}, {"defaultPath", o.default_path ? nlohmann::json(*o.default_path) : nlohmann::json()},
                                {"filters", filters}, {"multiple", o.multiple}};
            std::ofstream(log, std::ios::app) << j.dump() << "\n";
        }
        std::vector<std::string> paths;
        if (const char* pick = std::getenv("VT_TEST_PICK")) {
            std::istringstream in(pick);
            for (std::string line; std::getline(in, line);)
                if (!line.empty()) paths.push_back(line);
        }
        done(std::move(paths));
    }
};

}  // namespace

int main(int argc, char** argv) {
    vt::app::TestHooks hooks;
    hooks.dialog = std::make_shared<ScriptedDialog>();
    hooks.echo_channel = true;
    if (const char* ca = std::getenv("VT_TEST_UPDATE_CA_PEM_FILE"); ca && *ca) {
        std::ifstream in(ca, std::ios::binary);
        std::ostringstream pem;
        pem << in.rdbuf();
        hooks.update_ca_pem = pem.str();
    }
    if (const char* key = std::getenv("VT_TEST_UPDATE_PUBKEY")) hooks.update_pubkey = key;
    if (const char* list = std::getenv("VT_TEST_CHECKIN_ADDRESSES")) {
        std::istringstream in(list);
        for (std::string a; std::getline(in, a, ',');)
            if (a.rfind("127.", 0) == 0) hooks.checkin_addresses.push_back(a);
    }
    return vt::app::app_main(argc, argv, std::move(hooks));
}

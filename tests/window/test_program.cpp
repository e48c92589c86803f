// The program as the window tests run it: identical to the real one but for
// the file dialog, where a stand-in answers for the person who picks a file.
// VT_TEST_PICK holds the paths to answer (one per line; empty: cancelled);
// VT_TEST_DIALOG_LOG, when set, receives the options of each opening as JSON.
#include <cstdlib>
#include <fstream>
#include <sstream>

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
    return vt::app::app_main(argc, argv, {std::make_shared<ScriptedDialog>(), true});
}

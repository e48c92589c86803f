// The program as the window tests run it: identical to the real one but for
// the stand-ins that tests need, each set from the environment:
// - the file dialog, where a stand-in answers for the person who picks a
//   file: VT_TEST_PICK holds the paths to answer (one per line; empty:
//   cancelled); VT_TEST_SAVE the answers to the save dialogs of downloads, one
//   line per dialog in order (a line ":cancel", or no line left: cancelled);
//   VT_TEST_DIALOG_LOG, when set, receives the options of each opening as JSON;
// - the updater's trust: VT_TEST_UPDATE_CA_PEM_FILE names a PEM file of the
//   authority to trust for the update endpoint; VT_TEST_UPDATE_PUBKEY is the
//   minisign public key (base64 of the key file) that checks the packages;
// - the opener, which records each address as one line of VT_TEST_OPENER_LOG
//   instead of launching anything;
// - the print seam, which writes each print request as one JSON line of
//   VT_TEST_PRINT_LOG;
// - VT_TEST_CAPTURE_SOURCES=1: the stand-in camera and microphone;
// - VT_TEST_LOOPBACK_ORIGINS: loopback origins (separated by blanks) of
//   stand-ins for outside services, admitted by the page policy, and
//   VT_TEST_OUTSIDE_ADDRESSES: a JSON object that the front-end's outside
//   addresses take their values from;
// - the command "vt_test_echo", which answers its arguments (or the bytes it
//   was sent) unchanged;
// - VT_TEST_CHECKIN_ADDRESSES: the loopback addresses (comma-separated) the
//   check-in server listens on in place of the LAN's;
// - VT_TEST_AUDIO=1: the page's WebRTC audio captures a 440 Hz tone and plays
//   into a sink behind `level`; the command "vt_test_audio_level" answers
//   {count, last, loudest} of the levels measured so far (RMS, dB).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "main/app.h"
#include "shell/ipc.h"

namespace {

const char* env_or_null(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

void log_line(const char* var, const std::string& line) {
    static std::mutex mu;
    if (const char* log = env_or_null(var)) {
        std::lock_guard lk(mu);
        std::ofstream(log, std::ios::app) << line << "\n";
    }
}

class ScriptedDialog final : public vt::shell::FileDialog {
public:
    void open(const vt::shell::DialogOptions& o, std::function<void(std::vector<std::string>)> done) override {
        nlohmann::json filters = nlohmann::json::array();
        for (const auto& f : o.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
        nlohmann::json j = {{"title", o.title}, {"defaultPath", o.default_path ? nlohmann::json(*o.default_path) : nlohmann::json()},
                            {"filters", filters}, {"multiple", o.multiple}};
        log_line("VT_TEST_DIALOG_LOG", j.dump());
        std::vector<std::string> paths;
        if (const char* pick = std::getenv("VT_TEST_PICK")) {
            std::istringstream in(pick);
            for (std::string line; std::getline(in, line);)
                if (!line.empty()) paths.push_back(line);
        }
        done(std::move(paths));
    }

    void save(const vt::shell::SaveOptions& o, std::function<void(std::optional<std::string>)> done) override {
        log_line("VT_TEST_DIALOG_LOG", nlohmann::json{{"save", {{"suggestedName", o.suggested_name}, {"folder", o.folder}}}}.dump());
        std::vector<std::string> answers;
        if (const char* save = std::getenv("VT_TEST_SAVE")) {
            std::istringstream in(save);
            for (std::string line; std::getline(in, line);) answers.push_back(line);
        }
        std::optional<std::string> answer;
        if (saves_ < answers.size() && answers[saves_] != ":cancel" && !answers[saves_].empty()) answer = answers[saves_];
        ++saves_;
        done(std::move(answer));
    }

private:
    std::size_t saves_ = 0;
};

// The levels the playback measured (the window's main thread writes them).
struct Levels {
    long count = 0;
    double last = -700.0;
    double loudest = -700.0;
};
std::mutex levels_mu;
Levels levels;

}  // namespace

int main(int argc, char** argv) {
    vt::app::TestHooks hooks;
    hooks.dialog = std::make_shared<ScriptedDialog>();
    hooks.echo_channel = true;
    if (const char* ca = env_or_null("VT_TEST_UPDATE_CA_PEM_FILE")) {
        std::ifstream in(ca, std::ios::binary);
        std::ostringstream pem;
        pem << in.rdbuf();
        hooks.update_ca_pem = pem.str();
    }
    if (const char* key = std::getenv("VT_TEST_UPDATE_PUBKEY")) hooks.update_pubkey = key;
    hooks.opener = [](const std::string& url) -> std::string {
        log_line("VT_TEST_OPENER_LOG", url);
        return {};
    };
    hooks.print_seam = [](const vt::shell::PrintRequest& r) {
        log_line("VT_TEST_PRINT_LOG",
                 nlohmann::json{{"frame", r.frame}, {"main", r.main_frame}, {"title", r.title}, {"text", r.text}}.dump());
    };
    if (const char* c = env_or_null("VT_TEST_CAPTURE_SOURCES")) hooks.capture_sources = std::string(c) == "1";
    if (const char* origins = env_or_null("VT_TEST_LOOPBACK_ORIGINS")) {
        std::istringstream in(origins);
        for (std::string o; in >> o;) hooks.loopback_origins.push_back(o);
    }
    if (const char* addresses = env_or_null("VT_TEST_OUTSIDE_ADDRESSES")) {
        auto j = nlohmann::json::parse(addresses, nullptr, false);
        if (j.is_object()) hooks.page_globals.emplace_back("__VT_OUTSIDE_ADDRESSES__", std::move(j));
    }
    if (const char* audio = env_or_null("VT_TEST_AUDIO"); audio && std::string(audio) == "1") {
        hooks.audio_capture = "audiotestsrc is-live=true wave=sine freq=440 volume=0.4";
        hooks.audio_playback = "level interval=100000000 post-messages=true ! fakesink sync=true";
        hooks.audio_level = [](double db) {
            std::lock_guard lk(levels_mu);
            levels.count += 1;
            levels.last = db;
            levels.loudest = std::max(levels.loudest, db);
        };
    }
    hooks.commands = [](vt::shell::IpcRequest& req, vt::shell::ReplyFn& reply) {
        if (req.command == "vt_test_audio_level") {
            std::lock_guard lk(levels_mu);
            reply(vt::shell::IpcReply::resolve(
                nlohmann::ordered_json{{"count", levels.count}, {"last", levels.last}, {"loudest", levels.loudest}}));
            return true;
        }
        if (req.command != "vt_test_echo") return false;
        if (req.bytes_payload) reply(vt::shell::IpcReply::resolve(vt::shell::bytes_value(req.bytes)));
        else reply(vt::shell::IpcReply::resolve(std::move(req.args)));
        return true;
    };
    if (const char* list = std::getenv("VT_TEST_CHECKIN_ADDRESSES")) {
        std::istringstream in(list);
        for (std::string a; std::getline(in, a, ',');)
            if (a.rfind("127.", 0) == 0) hooks.checkin_addresses.push_back(a);
    }
    return vt::app::app_main(argc, argv, std::move(hooks));
}

/*
 * Sets up an application handle around one database, so that a test can run commands without a
 * shell. app_with_db_at opens the file and passes the Db to app_with_db, which gives it to the
 * handle's states. db_of and call then work on that same handle, and value_of and error_of turn
 * the Outcome of a call into something a test can compare.
 */
#include "support/store_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vt::test {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer, and path_ is
    // taken after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error_code remove_all reports failure without throwing, which in a destructor would
    // end the test process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

AppHandle app_with_db(std::unique_ptr<store::Db> db) {
    AppHandle app;
    app.states = std::make_shared<States>();
    app.states->manage(std::move(db));
    app.emit = [](const std::string&, const nlohmann::json&) {};
    app.dispatch = [](std::function<void()> fn) { fn(); };
    app.exit = [] {};
    return app;
}

AppHandle app_with_db_at(const std::filesystem::path& path) {
    return app_with_db(store::new_db_state(Result<std::filesystem::path>(path)));
}

store::Db& db_of(const AppHandle& app) { return app.states->get<store::Db>(); }

commands::Outcome call(const AppHandle& app, std::string_view name, const nlohmann::json& args) {
    const commands::Command* cmd = commands::find(name);
    if (!cmd) return {false, "no such command: " + std::string(name)};
    return commands::run(*cmd, app, {args});
}

nlohmann::json value_of(const commands::Outcome& o) { return nlohmann::json::parse(o.dump()); }

CallError error_of(const commands::Outcome& o) {
    if (o.ok || !o.value.is_object()) return {};
    return {o.value.value("code", ""), o.value.value("message", "")};
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vt::test

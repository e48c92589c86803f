/*
 * Works out the data folder and the database path from environment variables read through an
 * EnvReader, so a caller can supply its own values. database_path builds on data_dir, which falls
 * back to user_data_home; the overloads without arguments read the real process environment.
 */
#include "main/paths.h"

#include <cstdlib>

namespace vt::app {

EnvReader process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        // Copied at once, because a later change to the environment may invalidate getenv's
        // pointer.
        return std::string(v);
    };
}

std::optional<std::filesystem::path> user_data_home(const EnvReader& env) {
    // A relative value counts as unset: XDG_DATA_HOME "data" with HOME "/home/u" gives
    // "/home/u/.local/share".
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute())
        return std::filesystem::path(*xdg);
    if (auto home = env("HOME"); home && !home->empty() && std::filesystem::path(*home).is_absolute())
        return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

Result<std::filesystem::path> data_dir(const EnvReader& env) {
    if (auto appdata = env("APPDATA"); appdata && valid_utf8(*appdata))
        return std::filesystem::path(*appdata) / kDataFolderName;
    if (auto base = user_data_home(env)) return *base / kDataFolderName;
    return fail("app/data-dir", kDataFolderError);
}

Result<std::filesystem::path> data_dir() { return data_dir(process_env()); }

Result<std::filesystem::path> database_path(const EnvReader& env) {
    auto dir = data_dir(env);
    if (!dir) return std::unexpected(dir.error());
    return *dir / "studio.db";
}

Result<std::filesystem::path> database_path() { return database_path(process_env()); }

}  // namespace vt::app

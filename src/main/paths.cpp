#include "main/paths.h"

#include <cstdlib>

namespace vt::app {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

EnvReader process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

std::optional<std::filesystem::path> user_data_home(const EnvReader& env) {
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

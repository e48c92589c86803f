// Where the program keeps its data: the data folder and the database file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/text.h"

namespace vt::app {

// Reads one environment variable; nullopt when it is unset.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

EnvReader process_env();

inline constexpr const char* kDataFolderError = "cartella dati non determinabile";
inline constexpr const char* kDataFolderName = "ventora-studio";

// APPDATA joined with "ventora-studio" (an empty value gives the relative
// folder); on this platform, when APPDATA is unset or not valid UTF-8,
// $XDG_DATA_HOME when absolute, else $HOME/.local/share when HOME is
// absolute, joined with the same name; else the data-folder error.
Result<std::filesystem::path> data_dir(const EnvReader& env);
Result<std::filesystem::path> data_dir();

// data_dir joined with "studio.db", or the data-folder error unchanged.
Result<std::filesystem::path> database_path(const EnvReader& env);
Result<std::filesystem::path> database_path();

// The user's data folder for per-application folders ($XDG_DATA_HOME, else
// ~/.local/share); nullopt when neither can be determined.
std::optional<std::filesystem::path> user_data_home(const EnvReader& env);

// Valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
using vt::valid_utf8;

}  // namespace vt::app

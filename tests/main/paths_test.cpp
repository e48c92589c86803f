/*
 * Checks which data folder is picked from APPDATA, XDG_DATA_HOME and HOME, and that the database
 * path is that folder plus studio.db. Each row of a table becomes a fake environment that both
 * functions read through a callback, and they must succeed or fail together. The UTF-8 check is
 * also tried alone on raw bytes.
 */
#include <gtest/gtest.h>

#include <map>

#include "main/paths.h"

using vt::app::data_dir;
using vt::app::database_path;
using vt::app::EnvReader;

namespace {
EnvReader env_of(std::map<std::string, std::string> vars) {
    // Owns its copy of the map, since the reader is called after env_of has returned. An unset
    // name gives nullopt but one set to "" gives an empty string, and the cases tell the two
    // apart.
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}
}  // namespace

TEST(DataDir, FollowsTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> want;  // nullopt: the data-folder error
    };
    const std::string bad_utf8 = "/tmp/\xff\xfe";
    // A valid APPDATA wins even when empty, giving a relative folder; XDG_DATA_HOME and HOME count
    // only when absolute.
    const Case cases[] = {
        {{{"APPDATA", "/data/roaming"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/data/roaming/ventora-studio"},
        {{{"APPDATA", ""}, {"HOME", "/home/u"}}, "ventora-studio"},
        {{{"APPDATA", bad_utf8}, {"XDG_DATA_HOME", "/xdg"}}, "/xdg/ventora-studio"},
        {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/ventora-studio"},
        {{{"XDG_DATA_HOME", "relative/xdg"}, {"HOME", "/home/u"}}, "/home/u/.local/share/ventora-studio"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/ventora-studio"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/ventora-studio"},
        {{{"HOME", "relative"}}, std::nullopt},
        {{{"APPDATA", bad_utf8}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = data_dir(env_of(c.env));
        auto db = database_path(env_of(c.env));
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << *c.want;
            EXPECT_EQ(got->string(), *c.want);
            ASSERT_TRUE(db.has_value());
            EXPECT_EQ(db->string(), *c.want + "/studio.db");
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().message, "cartella dati non determinabile");
            ASSERT_FALSE(db.has_value());
            EXPECT_EQ(db.error().message, "cartella dati non determinabile");
        }
    }
}

TEST(DataDir, Utf8Validation) {
    EXPECT_TRUE(vt::app::valid_utf8("C:\\Users\\Zoë\\AppData"));
    EXPECT_FALSE(vt::app::valid_utf8("\xc0\xaf"));        // overlong
    EXPECT_FALSE(vt::app::valid_utf8("\xed\xa0\x80"));    // surrogate
    EXPECT_FALSE(vt::app::valid_utf8("abc\xe2\x82"));     // cut short
}

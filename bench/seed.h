// Small helpers the benchmarks share to seed their databases: a temporary
// folder per program, statements run or aborted on failure, bound inserts,
// and the days of 2024 as text.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vt::bench {

// A fresh folder under the system's temporary folder, named after `name`.
inline std::filesystem::path make_bench_dir(const char* name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return std::filesystem::path(tmpl);
}

inline void exec(sqlite3* c, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench: %s\n", err ? err : sqlite3_errmsg(c));
        std::abort();
    }
}

inline std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Day i of 2024 (0-based, 0..365) as text.
inline std::string day_2024(int i) {
    static const int kLen[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    i %= 366;
    int m = 0;
    while (i >= kLen[m]) i -= kLen[m++];
    return "2024-" + two(m + 1) + "-" + two(i + 1);
}

// One prepared insert, bound by position and run once per row.
class Insert {
public:
    Insert(sqlite3* c, const char* sql) {
        if (sqlite3_prepare_v2(c, sql, -1, &st_, nullptr) != SQLITE_OK) std::abort();
    }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;
    ~Insert() { sqlite3_finalize(st_); }
    Insert& i(int pos, std::int64_t v) {
        sqlite3_bind_int64(st_, pos, v);
        return *this;
    }
    Insert& t(int pos, const std::string& v) {
        sqlite3_bind_text(st_, pos, v.c_str(), -1, SQLITE_TRANSIENT);
        return *this;
    }
    Insert& n(int pos) {
        sqlite3_bind_null(st_, pos);
        return *this;
    }
    void go() {
        if (sqlite3_step(st_) != SQLITE_DONE) std::abort();
        sqlite3_reset(st_);
    }

private:
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace vt::bench

// The document store against bare SQLite doing the same work by hand:
//  - db_tx of 2,000 puts of 50 KB documents, from the command's argument
//    text to the commit, against parsing and re-writing each document
//    (sorted, compact) with nlohmann-json and inserting it in one bare
//    SQLite transaction;
//  - db_get_all_from_index of 10,000 documents of one athlete against the
//    bare SELECT prepared once joining the stored texts into the answer's
//    array (and, as a second figure, the SELECT parsing each document);
//    warm (texts this process has read before: each warm figure reads its
//    rows once before it is timed, on both sides) and cold (the first read
//    of those texts in the process, each pass on an athlete of its own);
//  - db_get_all of a collection of 12,000 documents and db_get of 500
//    entries of 50 KB one by one, against the same bare loops.
// Each figure is printed as a ratio against its baseline from the same run.
#include <benchmark/benchmark.h>

#include "collector.h"
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/bodies.h"
#include "commands/commands.h"
#include "common/app_handle.h"
#include "store/db.h"
#include "seed.h"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr int kTxDocs = 2000;
constexpr std::size_t kTxDocBytes = 50 * 1024;
constexpr int kIndexDocs = 10000;
constexpr int kOtherDocs = 2000;
constexpr int kColdPasses = 3;
constexpr int kGetDocs = 500;

fs::path bench_dir() {
    static const fs::path dir = vt::bench::make_bench_dir("vt-store-bench");
    return dir;
}

// A cardio entry as the front-end writes it, members in its own order,
// padded with sample records to about `bytes` of JSON text.
std::string entry_text(const std::string& key, const std::string& vault, std::size_t bytes) {
    static std::map<std::size_t, std::string> samples_of_size;
    auto it = samples_of_size.find(bytes);
    if (it == samples_of_size.end()) {
        ordered samples = ordered::array();
        std::size_t size = 240;
        for (int i = 0; size < bytes; ++i) {
            samples.push_back({{"t", i}, {"hr", 120 + i % 60}, {"pace", 4.25 + (i % 17) * 0.01}, {"alt", 212.5 - i % 9}});
            size += samples.back().dump().size() + 1;
        }
        it = samples_of_size.emplace(bytes, samples.dump()).first;
    }
    return R"({"vaultId":")" + vault + R"(","key":")" + key +
           R"(","startedAt":"2024-05-17T06:30:00.000Z","kind":"cardio","payload":{"sport":"run","distanceM":10234.5,)"
           R"("elapsedSec":3125,"avgHr":152,"samples":)" + it->second + "}}";
}

struct Raw {
    sqlite3* c = nullptr;
    explicit Raw(const fs::path& p) {
        sqlite3_open_v2(p.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_busy_timeout(c, 5000);
        exec("PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON;");
        exec("CREATE TABLE IF NOT EXISTS \"entries\" (key TEXT PRIMARY KEY, vault_id TEXT, doc TEXT NOT NULL)");
        exec("CREATE INDEX IF NOT EXISTS \"entries_byVault\" ON \"entries\" (vault_id)");
    }
    ~Raw() { sqlite3_close_v2(c); }
    void exec(const char* sql) {
        if (sqlite3_exec(c, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench: %s: %s\n", sql, sqlite3_errmsg(c));
            std::abort();
        }
    }
};

vt::AppHandle app_at(const fs::path& path) {
    vt::AppHandle app;
    app.states = std::make_shared<vt::States>();
    auto db = vt::store::new_db_state(vt::Result<fs::path>(path));
    if (!db->conn) {
        std::fprintf(stderr, "bench: %s\n", db->reason.value_or("?").c_str());
        std::abort();
    }
    app.states->manage(std::move(db));
    return app;
}

void must(const vt::commands::Outcome& o) {
    if (!o.ok) {
        std::fprintf(stderr, "bench: command failed: %s\n", o.value.dump().c_str());
        std::abort();
    }
}

// ---- db_tx of 2,000 puts of 50 KB ------------------------------------------

struct TxData {
    std::vector<std::string> docs;  // each document's text
    std::string args;               // the db_tx argument object as text
};

const TxData& tx_data() {
    static const TxData d = [] {
        TxData out;
        std::string args = R"({"store":"entries","ops":[)";
        for (int i = 0; i < kTxDocs; ++i) {
            out.docs.push_back(entry_text("e" + std::to_string(i), "athlete-" + std::to_string(i % 7), kTxDocBytes));
            if (i) args += ',';
            args += R"({"op":"put","doc":)" + out.docs.back() + "}";
        }
        out.args = args + "]}";
        return out;
    }();
    return d;
}

void run_store_tx(const vt::AppHandle& app) {
    json args = json::parse(tx_data().args);  // as the shell hands it over, and gives it up
    must(vt::commands::run(*vt::commands::find("db_tx"), app, {std::move(args)}));
}

void run_bare_tx(Raw& raw) {
    sqlite3_stmt* st = nullptr;
    raw.exec("BEGIN DEFERRED");
    sqlite3_prepare_v2(raw.c, "INSERT OR REPLACE INTO \"entries\" (key, vault_id, doc) VALUES (?1, ?2, ?3)", -1, &st, nullptr);
    for (const auto& text : tx_data().docs) {
        const json doc = json::parse(text);
        const std::string compact = doc.dump();
        const auto& key = doc["key"].get_ref<const std::string&>();
        const auto& vault = doc["vaultId"].get_ref<const std::string&>();
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, vault.data(), static_cast<int>(vault.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, compact.data(), static_cast<int>(compact.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    raw.exec("COMMIT");
}

// The same batch decoded into its record and handed straight to the store's
// body: what db_tx costs without the command table around it.
void run_store_tx_body(const vt::AppHandle& app) {
    vt::commands::Call call{json::parse(tx_data().args)};
    auto a = vt::commands::decode_call<vt::commands::StoreOps>("db_tx", call);
    if (!a || !vt::commands::db_tx(app, *a)) std::abort();
}

// Builds the batch and grows the heap to what one pass needs, so that no
// timed pass pays for the first touch of that memory.
void warm_up_tx() {
    static const bool done = [] {
        json args = json::parse(tx_data().args);
        json copy = args;
        benchmark::DoNotOptimize(copy);
        return true;
    }();
    (void)done;
}

void BM_StoreTx(benchmark::State& state) {
    static const vt::AppHandle app = app_at(bench_dir() / "tx-store.db");
    warm_up_tx();
    for (auto _ : state) run_store_tx(app);
}

void BM_StoreTxBody(benchmark::State& state) {
    static const vt::AppHandle app = app_at(bench_dir() / "tx-body.db");
    warm_up_tx();
    for (auto _ : state) run_store_tx_body(app);
}

void BM_BareTx(benchmark::State& state) {
    static Raw raw(bench_dir() / "tx-bare.db");
    warm_up_tx();
    for (auto _ : state) run_bare_tx(raw);
}

// ---- db_get_all_from_index of 10,000 documents -----------------------------

void fill_index_data(const std::function<void(const std::string&)>& put) {
    for (int i = 0; i < kIndexDocs; ++i) put(entry_text("a" + std::to_string(i), "athlete-1", 1500));
    for (int i = 0; i < kOtherDocs; ++i) put(entry_text("b" + std::to_string(i), "athlete-2", 1500));
}

// The athletes of the cold passes, one a pass, read by nothing else.
std::string cold_vault(int pass) { return "cold-" + std::to_string(pass); }

void fill_cold_data(const std::function<void(const std::string&)>& put) {
    for (int pass = 0; pass < kColdPasses; ++pass)
        for (int i = 0; i < kIndexDocs; ++i) put(entry_text("c" + std::to_string(pass) + "-" + std::to_string(i), cold_vault(pass), 1500));
}

void fill_get_data(const std::function<void(const std::string&)>& put) {
    for (int i = 0; i < kGetDocs; ++i) put(entry_text("g" + std::to_string(i), "athlete-3", kTxDocBytes));
}

// Puts the documents of `fill` into the store in one db_tx.
void store_fill(const vt::AppHandle& app, const std::function<void(const std::function<void(const std::string&)>&)>& fill) {
    json ops = json::array();
    fill([&](const std::string& text) { ops.push_back({{"op", "put"}, {"doc", json::parse(text)}}); });
    must(vt::commands::run(*vt::commands::find("db_tx"), app, {{{"store", "entries"}, {"ops", ops}}}));
}

// Puts the documents of `fill` into a bare file as the store keeps them.
void bare_fill(Raw& r, const std::function<void(const std::function<void(const std::string&)>&)>& fill) {
    r.exec("PRAGMA cache_size=-65536");  // the page cache the store's connection keeps
    sqlite3_stmt* st = nullptr;
    r.exec("BEGIN");
    sqlite3_prepare_v2(r.c, "INSERT OR REPLACE INTO \"entries\" (key, vault_id, doc) VALUES (?1, ?2, ?3)", -1, &st, nullptr);
    fill([&](const std::string& text) {
        const json doc = json::parse(text);
        const std::string compact = doc.dump(), key = doc["key"], vault = doc["vaultId"];
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, vault.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, compact.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    });
    sqlite3_finalize(st);
    r.exec("COMMIT");
}

const vt::AppHandle& index_app() {
    static const vt::AppHandle app = [] {
        auto a = app_at(bench_dir() / "index-store.db");
        store_fill(a, fill_index_data);
        return a;
    }();
    return app;
}

Raw& index_raw() {
    static Raw raw = [] {
        Raw r(bench_dir() / "index-bare.db");
        bare_fill(r, fill_index_data);
        return r;
    }();
    return raw;
}

// The cold athletes live in files of their own, so that nothing but the
// cold passes reads their texts.
const vt::AppHandle& cold_app() {
    static const vt::AppHandle app = [] {
        auto a = app_at(bench_dir() / "cold-store.db");
        store_fill(a, fill_cold_data);
        return a;
    }();
    return app;
}

Raw& cold_raw() {
    static Raw raw = [] {
        Raw r(bench_dir() / "cold-bare.db");
        bare_fill(r, fill_cold_data);
        return r;
    }();
    return raw;
}

const vt::AppHandle& get_app() {
    static const vt::AppHandle app = [] {
        auto a = app_at(bench_dir() / "get-store.db");
        store_fill(a, fill_get_data);
        return a;
    }();
    return app;
}

Raw& get_raw() {
    static Raw raw = [] {
        Raw r(bench_dir() / "get-bare.db");
        bare_fill(r, fill_get_data);
        return r;
    }();
    return raw;
}

// Every row `st` selects, its stored text joined into a JSON array.
std::string bare_join(sqlite3_stmt* st, std::size_t& rows) {
    std::string out = "[";
    rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (rows++) out.push_back(',');
        out.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    }
    out.push_back(']');
    sqlite3_reset(st);
    return out;
}

void BM_StoreIndex(benchmark::State& state) {
    const auto& app = index_app();
    const json args = {{"store", "entries"}, {"index", "byVault"}, {"query", {"athlete-1"}}};
    const auto* cmd = vt::commands::find("db_get_all_from_index");
    must(vt::commands::run(*cmd, app, {args}));  // read once before: warm
    for (auto _ : state) {
        auto out = vt::commands::run(*cmd, app, {args});
        if (!out.ok || out.text.size() < kIndexDocs) std::abort();  // the answer as the page receives it
        benchmark::DoNotOptimize(out);
    }
}

constexpr const char* kIndexSelect = "SELECT doc FROM \"entries\" WHERE vault_id = ?1 ORDER BY \"vault_id\", \"key\"";

// The floor: the same SELECT prepared once, the stored texts joined into the
// JSON array the page receives.
void BM_BareIndexJoin(benchmark::State& state) {
    Raw& raw = index_raw();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.c, kIndexSelect, -1, &st, nullptr);
    std::size_t warm = 0;
    sqlite3_bind_text(st, 1, "athlete-1", -1, SQLITE_STATIC);
    benchmark::DoNotOptimize(bare_join(st, warm));
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, "athlete-1", -1, SQLITE_STATIC);
        std::size_t n = 0;
        auto out = bare_join(st, n);
        if (n != kIndexDocs) std::abort();
        benchmark::DoNotOptimize(out);
    }
    sqlite3_finalize(st);
}

// The first read of an athlete's texts in the process: each pass reads an
// athlete no pass read before.
void BM_StoreIndexCold(benchmark::State& state) {
    const auto& app = cold_app();
    const auto* cmd = vt::commands::find("db_get_all_from_index");
    int pass = 0;
    for (auto _ : state) {
        const json args = {{"store", "entries"}, {"index", "byVault"}, {"query", {cold_vault(pass++ % kColdPasses)}}};
        auto out = vt::commands::run(*cmd, app, {args});
        if (!out.ok || out.text.size() < kIndexDocs) std::abort();
        benchmark::DoNotOptimize(out);
    }
}

void BM_BareIndexJoinCold(benchmark::State& state) {
    Raw& raw = cold_raw();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.c, kIndexSelect, -1, &st, nullptr);
    int pass = 0;
    for (auto _ : state) {
        const std::string vault = cold_vault(pass++ % kColdPasses);
        sqlite3_bind_text(st, 1, vault.c_str(), -1, SQLITE_TRANSIENT);
        std::size_t n = 0;
        auto out = bare_join(st, n);
        if (n != kIndexDocs) std::abort();
        benchmark::DoNotOptimize(out);
    }
    sqlite3_finalize(st);
}

// db_get_all of the 12,000 documents of the index file.
void BM_StoreGetAll(benchmark::State& state) {
    const auto& app = index_app();
    const json args = {{"store", "entries"}};
    const auto* cmd = vt::commands::find("db_get_all");
    must(vt::commands::run(*cmd, app, {args}));
    for (auto _ : state) {
        auto out = vt::commands::run(*cmd, app, {args});
        if (!out.ok || out.text.size() < kIndexDocs + kOtherDocs) std::abort();
        benchmark::DoNotOptimize(out);
    }
}

void BM_BareGetAllJoin(benchmark::State& state) {
    Raw& raw = index_raw();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.c, "SELECT doc FROM \"entries\" ORDER BY key", -1, &st, nullptr);
    std::size_t warm = 0;
    benchmark::DoNotOptimize(bare_join(st, warm));
    for (auto _ : state) {
        std::size_t n = 0;
        auto out = bare_join(st, n);
        if (n != kIndexDocs + kOtherDocs) std::abort();
        benchmark::DoNotOptimize(out);
    }
    sqlite3_finalize(st);
}

// db_get of 500 entries of 50 KB, one call each, as a session page reads its
// entry whole.
void BM_StoreGet(benchmark::State& state) {
    const auto& app = get_app();
    const auto* cmd = vt::commands::find("db_get");
    std::vector<json> args;
    for (int i = 0; i < kGetDocs; ++i) args.push_back({{"store", "entries"}, {"key", "g" + std::to_string(i)}});
    for (const auto& a : args) must(vt::commands::run(*cmd, app, {a}));
    for (auto _ : state) {
        for (const auto& a : args) {
            auto out = vt::commands::run(*cmd, app, {a});
            if (!out.ok || out.text.size() < kTxDocBytes / 2) std::abort();
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_BareGet(benchmark::State& state) {
    Raw& raw = get_raw();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.c, "SELECT doc FROM \"entries\" WHERE key = ?1", -1, &st, nullptr);
    std::vector<std::string> keys;
    for (int i = 0; i < kGetDocs; ++i) keys.push_back("g" + std::to_string(i));
    for (const auto& k : keys) {  // read once before: warm
        sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW) std::abort();
        sqlite3_reset(st);
    }
    for (auto _ : state) {
        for (const auto& k : keys) {
            sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_ROW) std::abort();
            std::string out(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            sqlite3_reset(st);
            benchmark::DoNotOptimize(out);
        }
    }
    sqlite3_finalize(st);
}

// The earlier baseline, kept as a second figure: the SELECT plus parsing
// each document.
void BM_BareIndex(benchmark::State& state) {
    Raw& raw = index_raw();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw.c, kIndexSelect, -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "athlete-1", -1, SQLITE_STATIC);
        std::vector<json> docs;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            docs.push_back(json::parse(p, p + sqlite3_column_bytes(st, 0)));
        }
        sqlite3_finalize(st);
        if (docs.size() != kIndexDocs) std::abort();
        benchmark::DoNotOptimize(docs);
    }
}

BENCHMARK(BM_StoreTx)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareTx)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StoreTxBody)->Unit(benchmark::kMillisecond)->Iterations(1);
// The cold passes come before anything else reads the cold files.
BENCHMARK(BM_StoreIndexCold)->Unit(benchmark::kMillisecond)->Iterations(kColdPasses);
BENCHMARK(BM_BareIndexJoinCold)->Unit(benchmark::kMillisecond)->Iterations(kColdPasses);
BENCHMARK(BM_StoreIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareIndexJoin)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreGetAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareGetAllJoin)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreGet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareGet)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Pair {
        const char* what;
        const char* ours;
        const char* base;
    };
    for (const Pair& p : {Pair{"db_tx 2000 x 50 KB", "BM_StoreTx/iterations:1", "BM_BareTx/iterations:1"},
                          Pair{"db_tx 2000 x 50 KB, store body alone (arguments moved in)", "BM_StoreTxBody/iterations:1",
                               "BM_BareTx/iterations:1"},
                          Pair{"db_get_all_from_index 10000", "BM_StoreIndex/iterations:5", "BM_BareIndexJoin/iterations:5"},
                          Pair{"db_get_all_from_index 10000, against the SELECT parsing each document",
                               "BM_StoreIndex/iterations:5", "BM_BareIndex/iterations:5"},
                          Pair{"db_get_all_from_index 10000, first read in the process (cold)",
                               "BM_StoreIndexCold/iterations:3", "BM_BareIndexJoinCold/iterations:3"},
                          Pair{"db_get_all 12000", "BM_StoreGetAll/iterations:5", "BM_BareGetAllJoin/iterations:5"},
                          Pair{"db_get 500 x 50 KB", "BM_StoreGet/iterations:5", "BM_BareGet/iterations:5"}}) {
        auto o = reporter.times.find(p.ours), b = reporter.times.find(p.base);
        if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        const double ratio = o->second / b->second;
        std::printf("%s: %.2fx the bare baseline (target at most 1.30x)%s\n", p.what, ratio, ratio <= 1.3 ? "" : "  ABOVE TARGET");
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}

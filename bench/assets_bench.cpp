// Serving one embedded file: the largest script as a request gets it (lookup,
// the bytes kept since the first request, copied into the answer), against
// the floor of the same plain bytes already held in memory and copied into
// an answer; reading them from a file and brotli decompression on every
// request are printed as second figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/assets.h"

namespace {

const vt::assets::AssetEntry* largest_script() {
    const auto& t = vt::assets::embedded_assets();
    const vt::assets::AssetEntry* best = nullptr;
    for (std::uint32_t i = 0; i < t.count; ++i) {
        std::string_view p(t.entries[i].path, t.entries[i].path_len);
        if (p.ends_with(".js") && (!best || t.entries[i].plain_size > best->plain_size)) best = &t.entries[i];
    }
    return best;
}

std::filesystem::path plain_copy() {
    static std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "vt-assets-bench.js";
        const auto& t = vt::assets::embedded_assets();
        auto bytes = vt::assets::decompress(t, *largest_script());
        std::ofstream(p, std::ios::binary) << *bytes;
        return p;
    }();
    return path;
}

void BM_TableLookupAndDecompress(benchmark::State& state) {
    const auto& t = vt::assets::embedded_assets();
    const auto* e = largest_script();
    std::string path(e->path, e->path_len);
    for (auto _ : state) {
        const auto* found = vt::assets::find(t, path);
        auto bytes = vt::assets::decompress(t, *found);
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * e->plain_size);
}

void BM_TableLookupKept(benchmark::State& state) {
    const auto& t = vt::assets::embedded_assets();
    const auto* e = largest_script();
    std::string path(e->path, e->path_len);
    (void)vt::assets::plain_bytes(t, *e);  // the first request decodes it
    for (auto _ : state) {
        const auto* found = vt::assets::find(t, path);
        auto bytes = vt::assets::plain_bytes(t, *found);
        std::string body(bytes->data(), bytes->size());
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * e->plain_size);
}

void BM_BaselineReadPlainFile(benchmark::State& state) {
    auto p = plain_copy();
    std::size_t size = std::filesystem::file_size(p);
    for (auto _ : state) {
        std::ifstream in(p, std::ios::binary);
        std::string bytes(size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// The floor: the plain bytes held in a string since start, copied into the
// answer as the server's kept path copies them.
void BM_BaselineCopyHeldBytes(benchmark::State& state) {
    const auto& t = vt::assets::embedded_assets();
    const std::string held = *vt::assets::decompress(t, *largest_script());
    for (auto _ : state) {
        std::string body(held.data(), held.size());
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * held.size());
}

void BM_LookupOnly(benchmark::State& state) {
    const auto& t = vt::assets::embedded_assets();
    const auto* e = largest_script();
    std::string path(e->path, e->path_len);
    for (auto _ : state) benchmark::DoNotOptimize(vt::assets::find(t, path));
}

BENCHMARK(BM_TableLookupKept);
BENCHMARK(BM_TableLookupAndDecompress);
BENCHMARK(BM_BaselineCopyHeldBytes);
BENCHMARK(BM_BaselineReadPlainFile);
BENCHMARK(BM_LookupOnly);

// Prints the ratios against the floor and the file read after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.benchmark_name() == "BM_TableLookupKept") kept_ = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_TableLookupAndDecompress") table_ = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_BaselineReadPlainFile") file_ = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_BaselineCopyHeldBytes") held_ = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (kept_ > 0 && table_ > 0 && file_ > 0 && held_ > 0) {
            const auto* e = largest_script();
            std::printf("\nlargest script %.*s: %u bytes plain, %u compressed\n", int(e->path_len), e->path,
                        e->plain_size, e->compressed_size);
            std::printf("serve from table (lookup, kept bytes copied) vs the same bytes held and copied: %.2fx\n",
                        kept_ / held_);
            std::printf("serve from table vs read plain file: %.2fx\n", kept_ / file_);
            std::printf("decoding on every request (lookup + brotli) vs read plain file: %.2fx\n", table_ / file_);
        }
    }

private:
    double kept_ = 0, table_ = 0, file_ = 0, held_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(plain_copy().c_str());
    return 0;
}

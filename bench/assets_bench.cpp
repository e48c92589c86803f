// Serving one embedded file: lookup plus brotli decompression of the largest
// script, against reading the same plain bytes from a file.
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

void BM_LookupOnly(benchmark::State& state) {
    const auto& t = vt::assets::embedded_assets();
    const auto* e = largest_script();
    std::string path(e->path, e->path_len);
    for (auto _ : state) benchmark::DoNotOptimize(vt::assets::find(t, path));
}

BENCHMARK(BM_TableLookupAndDecompress);
BENCHMARK(BM_BaselineReadPlainFile);
BENCHMARK(BM_LookupOnly);

// Prints the ratio of the first two benchmarks' times after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.benchmark_name() == "BM_TableLookupAndDecompress") table_ = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "BM_BaselineReadPlainFile") file_ = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (table_ > 0 && file_ > 0) {
            const auto* e = largest_script();
            std::printf("\nlargest script %.*s: %u bytes plain, %u compressed\n", int(e->path_len), e->path,
                        e->plain_size, e->compressed_size);
            std::printf("serve from table (lookup + brotli) vs read plain file: %.2fx\n", table_ / file_);
        }
    }

private:
    double table_ = 0, file_ = 0;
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

// Download and verification of a 100 MiB update package over loopback from
// the test HTTPS site, against the curl tool fetching the same file from the
// same site (to /dev/null). Printed as MiB/s of each and their ratio; the
// target is at least 0.8x the tool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../tests/updates/fake_site.h"
#include "collector.h"
#include "updates/pending.h"
#include "updates/updater.h"

// Times three ways of fetching one package from a shared local site: a spawned curl, the updater's
// download with its check, and a full install. The first benchmark to call world() builds the
// site, package and signature, and the later ones reuse them. Each updater benchmark wires its own
// UpdaterRig to that site's URL, key and signature. main collects the times and looks them up by
// full run name, so the registrations and the lookup must agree on names and iteration count.
extern char** environ;

namespace {

namespace agg = vt::aggiornamenti;
namespace fs = std::filesystem;

constexpr std::size_t kPackageBytes = 100u << 20;
constexpr double kMiB = 1024.0 * 1024.0;

struct World {
    // Must stay declared before site, which is initialised from it: members are built in
    // declaration order.
    vt::test::Pki pki = vt::test::make_pki();
    vt::test::FakeSite site{pki};
    vt::test::Signer signer;
    fs::path dir;
    fs::path ca_file;
    std::string signature;

    World() {
        // The process id keeps runs at the same time out of each other's folder, which the
        // destructor deletes whole.
        dir = fs::temp_directory_path() / ("vt-update-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "bin");
        ca_file = dir / "ca.pem";
        std::ofstream(ca_file) << pki.ca_pem;
        std::string data(kPackageBytes, '\0');
        // A fixed start gives the same package bytes in every run. It must not be zero, because
        // the shifts and xors below would then yield zero for ever.
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (std::size_t i = 0; i < data.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&data[i], &x, std::min<std::size_t>(8, data.size() - i));
        }
        signature = signer.sign(data, true);
        vt::test::Route r{200, std::move(data)};
        r.chunk = 64 * 1024;
        site.set("/pkg/ventora-studio", std::move(r));
    }
    ~World() {
        // With an error code remove_all reports a failed deletion instead of throwing; an
        // exception leaving a destructor would end the process.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

int run_curl(const std::string& url, const fs::path& ca) {
    std::vector<std::string> args{"curl", "--silent", "--show-error", "--fail", "--cacert", ca.string(), "-o", "/dev/null", url};
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn
    // has returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status, so it counts as -1; zero is left to mean a
    // clean exit of curl.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void BM_CurlTool(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        // Each iteration also pays for starting the process and for its new connection.
        if (run_curl(w.site.url("/pkg/ventora-studio"), w.ca_file) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPackageBytes));
}

struct UpdaterRig {
    vt::AppHandle app;
    agg::Settings s;
    agg::PendingUpdate update;
    std::uint64_t events = 0;

    explicit UpdaterRig(World& w) {
        app.states = std::make_shared<vt::States>();
        app.states->manage(std::make_unique<agg::InAttesa>());
        // The lambda holds this rig's address, so a copied or moved rig would still count into the
        // old one.
        app.emit = [this](const std::string&, const nlohmann::json&) { ++events; };
        s.running_version = "1.0.1";
        s.pubkey = w.signer.pubkey_config();
        s.ca_pem = w.pki.ca_pem;
        s.executable = w.dir / "bin" / "ventora-studio";
        // Reports success without starting anything.
        s.start_program = [](const fs::path&) -> vt::Result<void> { return {}; };
        update = agg::PendingUpdate{"1.1.0", "1.0.1", std::nullopt, std::nullopt, w.site.url("/pkg/ventora-studio"), w.signature};
    }
};

// What the install does before it touches the program: the download into the
// staged file beside the executable with one progress event per chunk, and
// the signature check.
void BM_UpdaterDownloadAndVerify(benchmark::State& state) {
    World& w = world();
    UpdaterRig rig(w);
    for (auto _ : state) {
        auto staged = agg::download_verified(rig.app, rig.s, rig.update, rig.s.executable);
        if (!staged) {
            state.SkipWithError(staged.error().message.c_str());
            return;
        }
        agg::discard(*staged);
    }
    // The total is divided by the iterations: 8000 events over 5 downloads show as 1600.
    state.counters["events"] = benchmark::Counter(static_cast<double>(rig.events), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPackageBytes));
}

// The whole install up to the restart: the above, then the flush of the new
// file to the disk and the rename over the old one.
void BM_UpdaterWholeInstall(benchmark::State& state) {
    World& w = world();
    UpdaterRig rig(w);
    for (auto _ : state) {
        // install is not handed the update as an argument, so the pending state is filled again
        // before each round.
        rig.app.states->get<agg::InAttesa>().replace(rig.update);
        auto r = agg::install(rig.app, rig.s);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPackageBytes));
}

// Wall time is needed because curl works in another process, whose CPU time the benchmark thread
// does not show.
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_UpdaterDownloadAndVerify)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_UpdaterWholeInstall)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each runs five times; the collector keys its times by the full run name.
    const double mib = static_cast<double>(kPackageBytes) / kMiB;
    // Times are taken as milliseconds, the unit set at registration: 250 ms gives 100 / 0.25 = 400
    // MiB/s. A missing or non-positive time gives 0, which drops the line that needs it.
    auto rate = [&](const std::string& name) -> double {
        auto it = reporter.times.find(name + "/iterations:5/real_time");
        return it == reporter.times.end() || it->second <= 0 ? 0 : mib / (it->second / 1000.0);
    };
    // Without a curl rate there is nothing to divide by, so neither line is printed.
    if (const double tool_rate = rate("BM_CurlTool"); tool_rate > 0) {
        if (const double ours = rate("BM_UpdaterDownloadAndVerify"); ours > 0) {
            const double ratio = ours / tool_rate;
            std::printf("100 MiB package over loopback: download and verification %.0f MiB/s, curl %.0f MiB/s: %.2fx curl "
                        "(target at least 0.80x)%s\n",
                        ours, tool_rate, ratio, ratio >= 0.8 ? "" : "  BELOW TARGET");
        }
        if (const double whole = rate("BM_UpdaterWholeInstall"); whole > 0)
            std::printf("with the flush to the disk and the rename (the whole install): %.0f MiB/s, %.2fx curl to /dev/null\n",
                        whole, whole / tool_rate);
    }
    benchmark::Shutdown();
    return 0;
}

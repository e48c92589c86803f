#include "main/app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "assets/assets.h"
#include "commands/commands.h"
#include "config/serve.h"
#include "crm/install.h"
#include "checkin_server/startup.h"
#include "checkin_server/watchdog.h"
#include "main/paths.h"
#include "shell/shell.h"
#include "store/db.h"
#include "updates/pending.h"
#include "updates/updater.h"

namespace vt::app {

namespace {
constexpr const char* kConfigThreadName = "vt-config";

std::string thread_name() {
    char buf[32] = {0};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0 || buf[0] == '\0') return "<unnamed>";
    return buf;
}
}  // namespace

std::string fatal_report(std::string_view thread, std::string_view message, const std::source_location& where) {
    std::string out = "thread '";
    out += thread;
    out += "' panicked at ";
    out += where.file_name();
    out += ":" + std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n";
    out += message;
    out += "\n";
    return out;
}

void fatal(std::string_view message, std::source_location where) {
    std::string name = thread_name();
    std::fputs(fatal_report(name, message, where).c_str(), stderr);
    std::fflush(stderr);
    std::exit(101);
}

Result<config::AppConfig, ConfigFailure> build_config_on_thread(const std::function<config::AppConfig()>& build) {
    struct Job {
        const std::function<config::AppConfig()>* build;
        std::optional<config::AppConfig> out;
        std::string error;
    } job{&build, std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kConfigStackBytes);
    pthread_t th;
    auto entry = +[](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        pthread_setname_np(pthread_self(), kConfigThreadName);
        try {
            j->out = (*j->build)();
        } catch (const std::exception& e) {
            j->error = e.what();
            std::fputs(fatal_report(kConfigThreadName, e.what(), std::source_location::current()).c_str(), stderr);
        } catch (...) {
            j->error = "unknown failure";
            std::fputs(fatal_report(kConfigThreadName, j->error, std::source_location::current()).c_str(), stderr);
        }
        return nullptr;
    };
    int rc = pthread_create(&th, &attr, entry, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(ConfigFailure{true, "unable to create thread with 8MiB stack"});
    pthread_join(th, nullptr);
    if (!job.out) return std::unexpected(ConfigFailure{false, job.error});
    return std::move(*job.out);
}

CheckinLifecycle checkin_lifecycle() { return {&ingressi::autostart_checkin_server, &ingressi::on_exit_stop_checkin}; }

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) o.automation = true;
    return o;
}

namespace {

// Where the program's handle finds the shell: set once the event loop is
// ready, cleared at its exit.
struct LiveShell {
    std::mutex mu;
    shell::App* app = nullptr;
};

// The database opening, on a thread of its own while the window and its page
// start. The thread holds the state's lock from before the state is
// registered until the opening is done, so every command that needs the
// database waits for it and none sees it half open. It keeps the states
// alive until the thread is joined.
class DbOpening {
public:
    DbOpening(std::shared_ptr<States> states, store::Db& db, Result<std::filesystem::path> path)
        : states_(std::move(states)) {
        std::promise<void> locked;
        std::future<void> held = locked.get_future();
        try {
            thread_ = std::thread([&db, path = std::move(path), locked = std::move(locked)]() mutable {
                pthread_setname_np(pthread_self(), "vt-db-open");
                std::lock_guard lk(db.mu);
                locked.set_value();
                fill(db, store::new_db_state(path));
            });
        } catch (const std::system_error&) {
            fatal("failed to spawn thread");
        }
        held.wait();
    }
    DbOpening(const DbOpening&) = delete;
    DbOpening& operator=(const DbOpening&) = delete;
    ~DbOpening() {
        if (thread_.joinable()) thread_.join();
    }

private:
    // Moves what the opening produced into the registered state.
    static void fill(store::Db& db, std::unique_ptr<store::Db> opened) {
        db.path = std::move(opened->path);
        db.reason = std::move(opened->reason);
        db.conn = opened->conn;
        opened->conn = nullptr;
    }
    std::shared_ptr<States> states_;
    std::thread thread_;
};

// 1-4. The database path and the database state, before anything else runs
// (the CRM takes part in the opening: its safety copy and schema), then the
// managed states in their fixed order. The database opens on its own thread
// (`opening`), under the state's lock.
std::shared_ptr<States> managed_states(const EnvReader& env, const TestHooks& hooks,
                                       std::optional<DbOpening>& opening) {
    crm::install();
    auto states = std::make_shared<States>();
    auto db = std::make_unique<store::Db>();
    opening.emplace(states, *db, database_path(env));
    states->manage(std::move(db));
    states->manage(std::make_unique<aggiornamenti::InAttesa>());
    ingressi::Ambiente checkin_parts;
    checkin_parts.data_dir = [env]() -> Result<std::filesystem::path, std::string> {
        auto dir = data_dir(env);
        if (!dir) return std::unexpected(dir.error().message);
        return *dir;
    };
    if (!hooks.checkin_addresses.empty())
        checkin_parts.addresses = [list = hooks.checkin_addresses] { return list; };
    states->manage(std::make_unique<ingressi::Stato>(std::move(checkin_parts)));
    return states;
}

// The handle the program's modules get: events, dispatch and exit reach the
// shell while its event loop runs and do nothing before or after.
AppHandle program_handle(std::shared_ptr<States> states, const std::shared_ptr<LiveShell>& live) {
    AppHandle handle;
    handle.states = std::move(states);
    handle.emit = [live](const std::string& e, const nlohmann::json& p) {
        std::lock_guard lk(live->mu);
        if (live->app) live->app->emit(e, p);
    };
    handle.dispatch = [live](std::function<void()> fn) {
        std::lock_guard lk(live->mu);
        if (live->app) live->app->dispatch(std::move(fn));
    };
    handle.exit = [live] {
        std::lock_guard lk(live->mu);
        if (live->app) live->app->exit();
    };
    return handle;
}

// An installed update starts the new program in place of this one without
// the Exit event, so the updater runs the exit path's stop of the check-in
// server itself, on the main thread, before the restart. Test builds point
// the updater at their own server.
void wire_updater(const AppHandle& handle, const CheckinLifecycle& checkin, TestHooks& hooks) {
    aggiornamenti::set_stop_before_restart([handle, on_exit = checkin.on_exit] {
        if (on_exit) on_exit(handle);
    });
    if (!hooks.update_ca_pem.empty() || !hooks.update_pubkey.empty())
        aggiornamenti::set_test_endpoint(std::move(hooks.update_ca_pem), std::move(hooks.update_pubkey));
}

// 7. The configuration, on its own thread with an 8 MiB stack; null after a
// failure while it was built (reported already).
std::shared_ptr<const config::AppConfig> program_config() {
    auto cfg = build_config_on_thread([] { return config::generated_context(assets::embedded_assets()); });
    if (!cfg) {
        if (cfg.error().thread_not_created) fatal(cfg.error().message);
        std::fputs("the generated configuration failed during its creation\n", stderr);
        return nullptr;
    }
    return std::make_shared<const config::AppConfig>(std::move(*cfg));
}

// The shell's part of the configuration: identity, window, profile folder,
// permissions, the page server and the test stand-ins.
shell::ShellConfig shell_config(const std::shared_ptr<const config::AppConfig>& app_config, const EnvReader& env,
                                const Options& options, TestHooks& hooks) {
    const auto& id = app_config->identity;
    shell::ShellConfig sc;
    sc.info = {id.product_name, id.version, id.identifier, id.semver.major, id.semver.minor, id.semver.patch};
    const auto& w = app_config->window;
    sc.window = {w.label, w.title, w.start_page, w.width, w.height, w.min_width, w.min_height, w.resizable, w.file_drop,
                 w.zoom_keys};
    if (auto base = user_data_home(env)) sc.profile_dir = (*base / id.identifier / "EBWebView").string();
    sc.automation = options.automation;
    sc.dialog = std::move(hooks.dialog);
    sc.echo_channel = hooks.echo_channel;
    sc.opener = std::move(hooks.opener);
    sc.print_seam = std::move(hooks.print_seam);
    sc.test_capture_sources = hooks.capture_sources;
    sc.page_globals = std::move(hooks.page_globals);
    sc.webrtc_capture = std::move(hooks.audio_capture);
    sc.webrtc_playback = std::move(hooks.audio_playback);
    sc.webrtc_playback_level = std::move(hooks.audio_level);
    sc.permissions = app_config->permissions;
#ifdef VT_DEV_BUILD
    sc.dev_build = true;
#endif
    // The release program serves the configured policy as it is.
    std::shared_ptr<const config::AppConfig> served = app_config;
    if (!hooks.loopback_origins.empty()) {
        auto csp = config::with_loopback_sources(app_config->csp, hooks.loopback_origins);
        if (!csp) fatal(csp.error());
        auto copy = std::make_shared<config::AppConfig>(*app_config);
        copy->csp = std::move(*csp);
        served = std::move(copy);
    }
    sc.serve = [app_config = std::move(served)](std::string_view path) {
        config::Served s = config::serve_request(*app_config, path);
        shell::SchemeResponse r{s.status, std::move(s.content_type), {}, std::move(s.body)};
        if (s.policy) r.headers.emplace_back("Content-Security-Policy", *s.policy);
        return r;
    };
    return sc;
}

// Ready: the handle reaches the shell and the check-in server starts on its
// own thread. Exit: the check-in server stops and the handle lets go.
std::function<void(shell::App&, shell::RunEvent)> run_events(std::shared_ptr<LiveShell> live, AppHandle handle,
                                                             CheckinLifecycle checkin) {
    return [live = std::move(live), handle = std::move(handle), checkin = std::move(checkin)](shell::App& app,
                                                                                             shell::RunEvent ev) {
        if (ev == shell::RunEvent::Ready) {
            {
                std::lock_guard lk(live->mu);
                live->app = &app;
            }
            if (checkin.autostart) {
                try {
                    std::thread([h = handle, f = checkin.autostart] { f(h); }).detach();
                } catch (const std::system_error&) {
                    fatal("failed to spawn thread");
                }
            }
        } else if (ev == shell::RunEvent::Exit) {
            if (checkin.on_exit) checkin.on_exit(handle);
            std::lock_guard lk(live->mu);
            live->app = nullptr;
        }
    };
}

}  // namespace

// The program's commands behind the shell's IPC.
// A test build's own commands come after the table, never in place of it.
shell::IpcHandler command_handler(const AppHandle& handle, shell::IpcHandler test_commands) {
    return [handle, test_commands = std::move(test_commands)](shell::IpcRequest& req, shell::ReplyFn& reply) {
        if (test_commands && !commands::find(req.command)) return test_commands(req, reply);
        commands::Call call{std::move(req.args), req.bytes_payload, std::move(req.repeated)};
        call.args_as_text = req.args_as_text;
        call.args_text = req.args_text;
        return commands::invoke_handler(handle, req.command, std::move(call), [reply](commands::Outcome o) {
            reply({o.ok, std::move(o.value), std::move(o.text)});
        });
    };
}

bool takes_text_argument(std::string_view name) {
    const commands::Command* cmd = commands::find(name);
    return cmd && cmd->text_argument;
}

int app_main(int argc, char** argv, TestHooks hooks) {
    const Options options = parse_options(argc, argv);
    const EnvReader env = process_env();
    auto live = std::make_shared<LiveShell>();
    std::optional<DbOpening> opening;
    const AppHandle handle = program_handle(managed_states(env, hooks, opening), live);
    const CheckinLifecycle checkin = checkin_lifecycle();
    wire_updater(handle, checkin, hooks);

    auto app_config = program_config();
    if (!app_config) return 101;

    // 8-9. The shell and its event loop.
    shell::ShellConfig sc = shell_config(app_config, env, options, hooks);
    sc.handler = command_handler(handle, std::move(hooks.commands));
    sc.text_argument = &takes_text_argument;
    sc.on_run_event = run_events(live, handle, checkin);
    auto code = shell::run(std::move(sc));
    aggiornamenti::set_stop_before_restart({});
    if (!code) fatal("errore nell'avvio di ventora Studio: " + code.error().message);
    return *code;
}

}  // namespace vt::app

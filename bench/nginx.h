// nginx as a benchmark's baseline: a static root over TLS on a loopback port,
// from a configuration written here, run as a child of this program that ends
// with it, whatever way it ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vt::bench {

namespace nginx_detail {

inline sockaddr_in loopback_port(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(0x7F000001);
    return a;
}

}  // namespace nginx_detail

// A port on 127.0.0.1 that nothing listens on now.
inline std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = nginx_detail::loopback_port(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Starts nginx serving `root` on 127.0.0.1:`port` over TLS 1.2/1.3 with the
// certificate chain and key given, one request a connection, and returns its
// pid once the port takes connections. Its configuration (nginx.conf), pid
// file, error log (nginx-error.log) and working folder (nginx/) go in `dir`.
// Ends this program with a message if nginx does not start.
inline pid_t start_nginx(const std::filesystem::path& dir, const std::filesystem::path& chain,
                         const std::filesystem::path& key, const std::filesystem::path& root, std::uint16_t port) {
    const std::string n = (dir / "nginx").string();
    std::filesystem::create_directories(dir / "nginx" / "logs");
    const std::filesystem::path conf = dir / "nginx.conf";
    std::ofstream(conf) << "daemon off;\nuser root;\nworker_processes auto;\npid " << (dir / "nginx.pid").string()
                        << ";\nerror_log " << (dir / "nginx-error.log").string()
                        << " warn;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
                        << "  client_body_temp_path " << n << "/body;\n  proxy_temp_path " << n << "/proxy;\n"
                        << "  fastcgi_temp_path " << n << "/fastcgi;\n  uwsgi_temp_path " << n << "/uwsgi;\n"
                        << "  scgi_temp_path " << n << "/scgi;\n  types { text/javascript js; }\n"
                        << "  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
                        << "    ssl_certificate " << chain.string() << ";\n"
                        << "    ssl_certificate_key " << key.string() << ";\n"
                        << "    ssl_protocols TLSv1.2 TLSv1.3;\n    keepalive_timeout 0;\n"
                        << "    root " << root.string() << ";\n  }\n}\n";
    std::vector<std::string> args{"nginx", "-p", n, "-c", conf.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        ::execvp("nginx", argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        std::fprintf(stderr, "nginx could not be started (Debian package nginx)\n");
        std::exit(1);
    }
    // Wait for its port.
    for (int i = 0; i < 200; ++i) {
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            std::fprintf(stderr, "nginx ended at start; see %s\n", (dir / "nginx-error.log").c_str());
            std::exit(1);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = nginx_detail::loopback_port(port);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::fprintf(stderr, "nginx did not listen on 127.0.0.1:%u\n", port);
    std::exit(1);
}

// Ends an nginx started by start_nginx and waits for it; nothing for a pid <= 0.
inline void stop_nginx(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int st = 0;
    ::waitpid(pid, &st, 0);
}

}  // namespace vt::bench

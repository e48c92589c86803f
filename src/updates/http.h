// The HTTPS client of the updater (libcurl): https only, certificate and
// host name always verified, redirects followed only to https, answers
// bounded in size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"

namespace vt::aggiornamenti {

struct HttpOptions {
    // PEM trust anchors used in place of the system's (the tests' own
    // authority); empty: the system's store.
    std::string ca_pem;
    // Whole-request limit; nullopt: none.
    std::optional<std::chrono::milliseconds> timeout;
    // A transfer that receives nothing for this long is given up (checked
    // about once a second while nothing arrives).
    std::chrono::milliseconds stall_timeout{60'000};
    std::chrono::milliseconds connect_timeout{30'000};
    std::uint64_t max_bytes = 1u << 20;
    std::string user_agent = "vt-studio";
};

struct TextResponse {
    long status = 0;
    std::string body;
};

// GET `url`; any status is an answer, only transport failures are errors.
Result<TextResponse> http_get(const std::string& url, const HttpOptions& opts);

// Receives each chunk of a download; false stops the transfer.
using ChunkSink = std::function<bool(const char* data, std::size_t size, std::optional<std::uint64_t> total)>;

// GET `url` and hand the body to `sink` chunk by chunk. A status outside
// 2xx, a body over max_bytes, a transport failure or a refusal of the sink
// is an error.
Result<void> http_download(const std::string& url, const HttpOptions& opts, const ChunkSink& sink);

}  // namespace vt::aggiornamenti

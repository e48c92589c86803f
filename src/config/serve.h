// Serving one request of the page origin from the embedded file table: the
// fallback order, decompression, and the page policy on HTML answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"

namespace vt::config {

struct Served {
    int status = 200;
    std::string content_type;
    std::optional<std::string> policy;  // the Content-Security-Policy header, HTML answers only
    std::string body;
};

Served serve_request(const AppConfig& config, std::string_view request_path);

}  // namespace vt::config

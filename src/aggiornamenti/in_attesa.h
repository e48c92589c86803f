// The update found by the last successful check, kept until an install
// attempt takes it out.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vt::aggiornamenti {

struct PendingUpdate {
    std::string version;
    std::string current_version;
    std::string date;
    std::string body;
    std::string url;        // package address
    std::string signature;  // minisign signature text
};

struct InAttesa {
    static constexpr const char* kStateName = "InAttesa";
    std::mutex mu;
    std::optional<PendingUpdate> pending;
};

}  // namespace vt::aggiornamenti

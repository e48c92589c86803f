// The update found by the last successful check, kept until an install
// attempt takes it out. The mutex is held only to replace or to take the
// value, never across a network wait.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vt::aggiornamenti {

struct PendingUpdate {
    std::string version;                // announced by the manifest, as written there
    std::string current_version;        // the running version
    std::optional<std::string> notes;   // the manifest's release notes
    std::optional<std::string> date;    // the manifest's pub_date (RFC 3339), as written
    std::string url;                    // package address (https)
    std::string signature;              // base64 of the minisign signature file
    bool operator==(const PendingUpdate&) const = default;
};

struct InAttesa {
    static constexpr const char* kStateName = "InAttesa";
    std::mutex mu;
    std::optional<PendingUpdate> pending;

    // A successful check stores what it found (nothing when no update exists).
    void replace(std::optional<PendingUpdate> found) {
        std::lock_guard lk(mu);
        pending = std::move(found);
    }

    // An install attempt takes the pending update out, leaving none.
    std::optional<PendingUpdate> take() {
        std::lock_guard lk(mu);
        std::optional<PendingUpdate> out = std::move(pending);
        pending.reset();
        return out;
    }

    std::optional<PendingUpdate> peek() {
        std::lock_guard lk(mu);
        return pending;
    }
};

}  // namespace vt::aggiornamenti

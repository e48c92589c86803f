// The update found by the last successful check, kept until an install
// attempt takes it out. The mutex is held only to replace, to take or to put
// back the value, never across a network wait.
#pragma once

#include <cstdint>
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

// What an install attempt took: the update and the state's generation at
// that moment, so that a failed attempt can tell whether a check stored
// something since.
struct TakenUpdate {
    PendingUpdate update;
    std::uint64_t generation = 0;
};

struct InAttesa {
    static constexpr const char* kStateName = "InAttesa";
    std::mutex mu;
    std::optional<PendingUpdate> pending;
    std::uint64_t generation = 0;  // counts the checks that stored their outcome

    // A successful check stores what it found (nothing when no update exists).
    void replace(std::optional<PendingUpdate> found) {
        std::lock_guard lk(mu);
        pending = std::move(found);
        ++generation;
    }

    // An install attempt takes the pending update out, leaving none.
    std::optional<TakenUpdate> take() {
        std::lock_guard lk(mu);
        if (!pending) return std::nullopt;
        TakenUpdate out{std::move(*pending), generation};
        pending.reset();
        return out;
    }

    // A failed attempt hands its update back, unless a check stored its own
    // outcome meanwhile (that outcome is newer and stays). True when put back.
    bool put_back(TakenUpdate taken) {
        std::lock_guard lk(mu);
        if (generation != taken.generation || pending) return false;
        pending = std::move(taken.update);
        return true;
    }

    std::optional<PendingUpdate> peek() {
        std::lock_guard lk(mu);
        return pending;
    }
};

}  // namespace vt::aggiornamenti

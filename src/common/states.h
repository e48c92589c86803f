// Application-wide managed states: each type registered once, for the life
// of the process, and handed out by type. Taking a state that was never
// registered is a programming error.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vt {

class States {
public:
    // Registers `value`; returns false (and keeps the first) when the type
    // was registered before.
    template <class T>
    bool manage(std::unique_ptr<T> value) {
        std::lock_guard lk(mu_);
        auto [it, inserted] = map_.try_emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)));
        if (inserted) order_.push_back(T::kStateName);
        return inserted;
    }

    template <class T>
    T* try_get() const {
        std::lock_guard lk(mu_);
        auto it = map_.find(std::type_index(typeid(T)));
        return it == map_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template <class T>
    T& get() const {
        if (T* p = try_get<T>()) return *p;
        std::fprintf(stderr, "state not managed: %s\n", T::kStateName);
        std::abort();
    }

    // Names of the registered states in registration order.
    std::vector<std::string> order() const {
        std::lock_guard lk(mu_);
        return order_;
    }

private:
    mutable std::mutex mu_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
    std::vector<std::string> order_;
};

}  // namespace vt

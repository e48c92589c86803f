// Record parts that several CRM records share, declared once with their
// fields: a record made of parts lists their fields in its own table (see
// wire/record.h), so a part's fields keep one JSON name, one column and one
// place in the array form.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "crm/record_engine.h"

namespace vt::crm {

// When a row was made and, while it is set aside, when that happened.
struct Stamps {
    std::string created_at;
    std::optional<std::string> archived_at;

    static constexpr const char* kRecord = "Stamps";
    static constexpr auto fields() {
        return std::tuple{rec::req("createdAt", &Stamps::created_at), rec::opt("archivedAt", &Stamps::archived_at)};
    }
    bool operator==(const Stamps&) const = default;
};

}  // namespace vt::crm

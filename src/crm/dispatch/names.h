// The names of the CRM sub-commands: forty-four that write (run inside one
// transaction) and twenty-eight that only read. Membership alone decides the
// transaction; names match byte for byte.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vt::crm {

enum class Access { Write, Read };

std::span<const std::string_view> write_names();
std::span<const std::string_view> read_names();

// Write table first, then the read table; none for any other text.
std::optional<Access> find_access(std::string_view name);

}  // namespace vt::crm

/*
 * Wraps a description of bad arguments in the CRM's invalid-input error text.
 */
#include "crm/record_engine.h"

#include "common/text.h"
#include "crm/errors.h"

namespace vt::crm {

AppError err_bad_arguments(std::string_view description) {
    return err_invalid_input(fill(msg::kBadArguments, {description}));
}

}  // namespace vt::crm

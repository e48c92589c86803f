/*
 * Keeps one hook set for the whole process; each registration replaces it whole.
 */
#include "store/crm_hooks.h"

namespace vt::store {

namespace {
CrmHooks& slot() {
    static CrmHooks hooks;
    return hooks;
}
}  // namespace

void set_crm_hooks(CrmHooks hooks) { slot() = std::move(hooks); }
const CrmHooks& crm_hooks() { return slot(); }

}  // namespace vt::store

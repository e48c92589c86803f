// Hands the CRM's parts of the database opening to the store: the safety
// copy, the schema, and the version read; and installs the attendance
// marking that switching attendance on runs. Called once at start-up,
// before the database is opened.
#pragma once

namespace vt::crm {

void install();

}  // namespace vt::crm

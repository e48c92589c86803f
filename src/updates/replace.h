// Putting a new executable in place of the running one on Linux and
// starting it: the package is staged in the program's own folder, made
// executable, renamed over the old file in one step, and then the process
// image is replaced with the same arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace vt::aggiornamenti {

// A temporary file beside the executable, open for writing. Removed by
// `discard` unless `replace_executable` moved it into place.
struct StagedFile {
    std::filesystem::path path;
    int fd = -1;
};

// The running program's executable (/proc/self/exe).
Result<std::filesystem::path> running_executable();

// Creates the temporary file in the executable's folder; the error says the
// folder cannot be written.
Result<StagedFile> stage_beside(const std::filesystem::path& executable);

Result<void> write_all(const StagedFile& f, const char* data, std::size_t size);

// Flushes the staged file, gives it the old file's permission bits (at
// least readable and executable by its owner), closes it and renames it over
// `executable`; the folder is synced afterwards.
Result<void> replace_executable(StagedFile& f, const std::filesystem::path& executable);

// Closes and removes the staged file (no-op when already moved).
void discard(StagedFile& f);

// The running process's own arguments (/proc/self/cmdline), argv[0] first.
std::vector<std::string> own_arguments();

// Replaces the process image with `executable` and the process's own
// arguments; descriptors other than the standard three are not inherited.
// Returns only on failure.
Result<void> exec_program(const std::filesystem::path& executable);

}  // namespace vt::aggiornamenti

/*
 * Installs a staged file over the program's executable and starts it in the same process. The
 * calls run in order: stage_beside, the writing of the content, replace_executable, exec_program.
 * StagedFile carries the progress between them: fd is -1 once closed and path is empty once the
 * file has been moved or removed, so discard can tell what is left to clean up after a failure at
 * any step.
 */
#include "updates/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/text.h"

namespace vt::aggiornamenti {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::strerror(err); }

// A bare file name has an empty parent path, which stands for the current directory.
fs::path folder_of(const fs::path& executable) {
    fs::path dir = executable.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// Marks every descriptor from 3 up as close-on-exec.
void cloexec_from_three() {
    // The flag marks the descriptors instead of closing them, so they stay usable if execv fails.
    // Where the call fails, the loop below marks them one by one.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return;
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd < 3 || fd == own) continue;
        int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(d);
}

}  // namespace

Result<fs::path> running_executable() {
    std::error_code ec;
    // Linux appends " (deleted)" to this link once the running file has been replaced, so the path
    // must be read before replace_executable.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("exe", fill("percorso del programma non determinabile: {}", {ec.message()}));
    return p;
}

Result<StagedFile> stage_beside(const fs::path& executable) {
    const fs::path dir = folder_of(executable);
    // For /opt/app/vt the template is /opt/app/.vt.nuovo-XXXXXX, and mkostemp writes the final
    // name into it. Sharing the folder keeps the later rename within one directory.
    std::string tmpl = (dir / ("." + executable.filename().string() + ".nuovo-XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("folder", fill("la cartella del programma {} non e' scrivibile: {}", {dir.string(), os_error(errno)}));
    return StagedFile{tmpl, fd};
}

Result<void> write_all(const StagedFile& f, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(f.fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write", fill("scrittura di {} non riuscita: {}", {f.path.string(), os_error(errno)}));
        }
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Result<void> replace_executable(StagedFile& f, const fs::path& executable) {
    mode_t mode = 0755;
    struct stat old {};
    // An old mode of 0550 becomes 0750. The mask drops the set-uid, set-gid and sticky bits.
    if (::stat(executable.c_str(), &old) == 0) mode = (old.st_mode & 0777) | S_IRUSR | S_IWUSR | S_IXUSR;
    if (::fchmod(f.fd, mode) != 0)
        return fail("replace", fill("permessi di {} non impostabili: {}", {f.path.string(), os_error(errno)}));
    // The content must reach the disk before the rename, or a crash could leave the executable's
    // name on an incomplete file.
    if (::fsync(f.fd) != 0)
        return fail("replace", fill("scrittura di {} non riuscita: {}", {f.path.string(), os_error(errno)}));
    int fd = f.fd;
    // Cleared before close, so that a later discard cannot close the same number twice. Closing
    // matters too: execv refuses a file that is still open for writing.
    f.fd = -1;
    if (::close(fd) != 0)
        return fail("replace", fill("scrittura di {} non riuscita: {}", {f.path.string(), os_error(errno)}));
    if (::rename(f.path.c_str(), executable.c_str()) != 0)
        return fail("replace", fill("{} non sostituibile: {}", {executable.string(), os_error(errno)}));
    // The temporary name no longer exists, and an empty path keeps discard from trying to unlink
    // it.
    f.path.clear();
    // The rename itself is done; syncing the folder only makes it durable.
    int dfd = ::open(folder_of(executable).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

void discard(StagedFile& f) {
    if (f.fd >= 0) {
        ::close(f.fd);
        f.fd = -1;
    }
    if (!f.path.empty()) {
        ::unlink(f.path.c_str());
        f.path.clear();
    }
}

std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < all.size()) {
        // Each argument ends with a NUL, so "vt\0\0" yields "vt" and an empty argument.
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Result<void> exec_program(const fs::path& executable) {
    std::vector<std::string> args = own_arguments();
    if (args.empty()) args.push_back(executable.string());
    std::vector<char*> argv;
    // These pointers refer into args, which must stay unchanged until execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv discards unwritten stdio buffers, so they are flushed first.
    std::fflush(nullptr);
    cloexec_from_three();
    ::execv(executable.c_str(), argv.data());
    return fail("exec", fill("avvio di {} non riuscito: {}", {executable.string(), os_error(errno)}));
}

}  // namespace vt::aggiornamenti

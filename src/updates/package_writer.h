// Writes a package into its staged file while it downloads. The download's
// thread only copies each chunk into a small ring of blocks; one thread of
// the writer's own writes the blocks to the file (starting their write-back
// to the disk as it goes, so the final flush is short) and another feeds the
// digest that a prehashed signature signs. Downloading, writing and hashing
// thus overlap instead of following one another.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "updates/minisign.h"

namespace vt::aggiornamenti {

class PackageWriter {
public:
    // Writes to `fd` (not owned); computes the BLAKE2b-512 digest when asked.
    PackageWriter(int fd, std::string path, bool digest);
    ~PackageWriter();
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    // Takes a copy of one chunk; false once writing has failed (the
    // download should stop then).
    bool append(const char* data, std::size_t size);

    // Hands over the last block and waits for the workers; the first write
    // error, if any. Later calls answer the same.
    Result<void> finish();

    // After finish(): the digest of everything appended, when it was asked.
    const std::optional<std::array<std::uint8_t, 64>>& digest() const { return digest_; }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    static constexpr std::size_t kBlockBytes = 1u << 20;
    static constexpr std::size_t kBlocks = 8;

    std::uint64_t slowest() const;  // blocks that every worker is done with; under mu_
    void publish();
    void write_block(const Block& b);
    void writer_loop();
    void hasher_loop();
    void fail(std::string message);

    int fd_;
    std::string path_;
    bool want_digest_;
    bool threaded_ = false;
    bool finished_ = false;
    std::vector<Block> ring_;
    Block* filling_ = nullptr;
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t published_ = 0;  // blocks handed to the workers
    std::uint64_t written_ = 0;    // blocks the writer is done with
    std::uint64_t hashed_ = 0;     // blocks the hasher is done with
    bool closed_ = false;
    std::atomic<bool> failed_{false};
    std::string error_;
    std::uint64_t offset_ = 0;       // bytes written so far (writer's own)
    std::uint64_t synced_ = 0;       // bytes whose write-back has been started
    Blake2b512 hash_;
    std::optional<std::array<std::uint8_t, 64>> digest_;
    std::thread writer_, hasher_;
};

}  // namespace vt::aggiornamenti

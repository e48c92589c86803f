/*
 * Bytes handed to append gather in 1 MiB blocks, and publish passes each full one to the writer
 * thread and, when a digest is wanted, to the hasher thread. Block number n lives in slot n % 8,
 * and the counters published_, written_ and hashed_, guarded by mu_, tell which slots are still in
 * use. Without threads, publish does both jobs itself before it returns. finish sends the partly
 * filled block, lets the workers drain the ring and joins them; append refuses data after that.
 */
#include "updates/package_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/text.h"

namespace vt::aggiornamenti {

namespace {
// The write-back of what has been written is started every this many bytes.
constexpr std::uint64_t kWriteBackBytes = 8u << 20;
}  // namespace

PackageWriter::PackageWriter(int fd, std::string path, bool digest)
    : fd_(fd), path_(std::move(path)), want_digest_(digest), ring_(kBlocks) {
    for (auto& b : ring_) b.data = std::make_unique<char[]>(kBlockBytes);
    // If only the hasher fails to start, the writer is already running and must be joined before
    // the fallback touches the file from the caller's thread.
    try {
        writer_ = std::thread([this] { writer_loop(); });
        if (want_digest_) hasher_ = std::thread([this] { hasher_loop(); });
        threaded_ = true;
    } catch (const std::system_error&) {
        // Without threads the blocks are written and hashed as they fill.
        if (writer_.joinable()) {
            {
                std::lock_guard lk(mu_);
                closed_ = true;
            }
            cv_.notify_all();
            writer_.join();
            closed_ = false;
        }
        threaded_ = false;
    }
}

// Destroying a joinable std::thread terminates the program, so the workers are joined here when
// finish was not called before.
PackageWriter::~PackageWriter() { (void)finish(); }

// A slot is free only when both workers have passed it: with written_ 5 and hashed_ 3 the answer
// is 3.
std::uint64_t PackageWriter::slowest() const { return want_digest_ ? std::min(written_, hashed_) : written_; }

// Takes mu_, so the caller must not hold it. The first message wins.
void PackageWriter::fail(std::string message) {
    std::lock_guard lk(mu_);
    if (!failed_) error_ = std::move(message);
    failed_ = true;
}

void PackageWriter::write_block(const Block& b) {
    const char* p = b.data.get();
    std::size_t left = b.size;
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(fill("scrittura di {} non riuscita: {}", {path_, std::strerror(errno)}));
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    offset_ += b.size;
    // With full 1 MiB blocks this first holds after the eighth, and covers bytes 0 to 8 MiB.
    if (offset_ - synced_ >= kWriteBackBytes) {
        // Only starts the write-back; the flush before the rename waits for it.
        ::sync_file_range(fd_, static_cast<off_t>(synced_), static_cast<off_t>(offset_ - synced_), SYNC_FILE_RANGE_WRITE);
        synced_ = offset_;
    }
}

void PackageWriter::writer_loop() {
    for (std::uint64_t seq = 0;; ++seq) {
        const Block* b = nullptr;
        {
            std::unique_lock lk(mu_);
            cv_.wait(lk, [&] { return seq < published_ || closed_; });
            // Reached only when closed_ is set and no published block is left, so closing never
            // drops queued blocks.
            if (seq >= published_) return;
            b = &ring_[seq % kBlocks];
        }
        // After a failure blocks are still counted though not written, which keeps the ring moving
        // and wakes an append waiting for a slot.
        if (!failed_) write_block(*b);
        {
            std::lock_guard lk(mu_);
            written_ = seq + 1;
        }
        cv_.notify_all();
    }
}

void PackageWriter::hasher_loop() {
    for (std::uint64_t seq = 0;; ++seq) {
        const Block* b = nullptr;
        {
            std::unique_lock lk(mu_);
            cv_.wait(lk, [&] { return seq < published_ || closed_; });
            if (seq >= published_) return;
            b = &ring_[seq % kBlocks];
        }
        // Runs without the lock: append cannot reuse this slot until hashed_ has moved past it.
        hash_.update(b->data.get(), b->size);
        {
            std::lock_guard lk(mu_);
            hashed_ = seq + 1;
        }
        cv_.notify_all();
    }
}

void PackageWriter::publish() {
    if (!threaded_) {
        if (!failed_) write_block(*filling_);
        if (want_digest_) hash_.update(filling_->data.get(), filling_->size);
        filling_ = nullptr;
        return;
    }
    {
        std::lock_guard lk(mu_);
        ++published_;
    }
    filling_ = nullptr;
    cv_.notify_all();
}

bool PackageWriter::append(const char* data, std::size_t size) {
    if (finished_) return false;
    while (size > 0) {
        if (failed_) return false;
        if (!filling_) {
            if (threaded_) {
                std::unique_lock lk(mu_);
                // With published_ 10 and slowest() 3, seven blocks are in use and slot 2 is free;
                // with slowest() 2 all eight are taken and the download waits.
                cv_.wait(lk, [&] { return failed_ || published_ - slowest() < kBlocks; });
                if (failed_) return false;
                filling_ = &ring_[published_ % kBlocks];
            } else {
                filling_ = &ring_[0];
            }
            filling_->size = 0;
        }
        // A chunk may straddle blocks: with 1,000,000 bytes already in the block, a chunk of
        // 100,000 puts 48,576 here and 51,424 in the next.
        const std::size_t n = std::min(size, kBlockBytes - filling_->size);
        std::memcpy(filling_->data.get() + filling_->size, data, n);
        filling_->size += n;
        data += n;
        size -= n;
        if (filling_->size == kBlockBytes) publish();
    }
    return !failed_;
}

Result<void> PackageWriter::finish() {
    if (!finished_) {
        finished_ = true;
        if (filling_ && filling_->size > 0) publish();
        filling_ = nullptr;
        if (threaded_) {
            {
                std::lock_guard lk(mu_);
                closed_ = true;
            }
            cv_.notify_all();
            writer_.join();
            if (hasher_.joinable()) hasher_.join();
        }
        // The hasher has been joined by now, so nothing else is using hash_.
        if (want_digest_) digest_ = hash_.finish();
    }
    if (failed_) return vt::fail("write", error_);
    if (want_digest_ && !digest_) return vt::fail("digest", "calcolo dell'impronta del pacchetto non riuscito");
    return {};
}

}  // namespace vt::aggiornamenti

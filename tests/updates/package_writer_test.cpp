#include <gtest/gtest.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "updates/package_writer.h"

namespace agg = vt::aggiornamenti;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::array<std::uint8_t, 64> blake2b(const std::string& s) {
    std::array<std::uint8_t, 64> d{};
    EVP_Digest(s.data(), s.size(), d.data(), nullptr, EVP_blake2b512(), nullptr);
    return d;
}

}  // namespace

// Far more data than the ring holds, in chunks of uneven sizes that straddle
// the blocks: the file and the digest match what was appended, in order.
TEST(PackageWriter, FileAndDigestMatchTheAppendedBytes) {
    const fs::path path = fs::temp_directory_path() / ("vt-package-writer-" + std::to_string(::getpid()));
    std::string data(21u << 20, '\0');
    std::uint32_t x = 12345;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    for (bool digest : {true, false}) {
        SCOPED_TRACE(digest ? "with digest" : "without digest");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        {
            agg::PackageWriter w(fd, path.string(), digest);
            std::size_t at = 0, step = 1;
            while (at < data.size()) {
                const std::size_t n = std::min(data.size() - at, step);
                ASSERT_TRUE(w.append(data.data() + at, n));
                at += n;
                step = step * 7 % 70'001 + 1;
            }
            ASSERT_TRUE(w.finish().has_value());
            EXPECT_TRUE(w.finish().has_value()) << "a second finish answers the same";
            EXPECT_FALSE(w.append("x", 1)) << "nothing is taken after finish";
            if (digest) {
                ASSERT_TRUE(w.digest().has_value());
                EXPECT_EQ(*w.digest(), blake2b(data));
            } else {
                EXPECT_FALSE(w.digest().has_value());
            }
        }
        ::close(fd);
        EXPECT_EQ(read_file(path), data);
    }
    fs::remove(path);
}

TEST(PackageWriter, AWriteFailureStopsTheAppendsAndIsReported) {
    int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    agg::PackageWriter w(fd, "/dev/full", true);
    const std::string chunk(64 * 1024, 'z');
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) refused = !w.append(chunk.data(), chunk.size());
    EXPECT_TRUE(refused) << "the download is told to stop";
    auto r = w.finish();
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find("scrittura di /dev/full non riuscita"), std::string::npos) << r.error().message;
    ::close(fd);
}

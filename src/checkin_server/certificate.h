// The server's own certificate authority and its server certificate: the
// four PEM files in the data folder, when a stored root or server
// certificate is reused and when a new one is made, the regenerations, the
// fingerprint and expiry texts, and the replace-by-rename file write.
// Nothing is cached; nothing here locks (the callers hold the server mutex).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "checkin_server/network.h"

namespace vt::ingressi {

namespace fs = std::filesystem;

inline constexpr const char* kRootCertFile = "ingressi-ca.pem";
inline constexpr const char* kRootKeyFile = "ingressi-ca-key.pem";
inline constexpr const char* kServerCertFile = "ingressi-cert.pem";
inline constexpr const char* kServerKeyFile = "ingressi-key.pem";

inline constexpr std::int64_t kRootDays = 3650;
inline constexpr std::int64_t kServerDays = 800;
inline constexpr std::int64_t kRenewBeforeSeconds = 2'592'000;  // 30 days
inline constexpr std::int64_t kMaxServerSpanSeconds = 71'280'000;  // 825 days

using Text = Result<std::string, std::string>;

struct ServerCertificates {
    std::string root_pem;
    std::string server_pem;
    std::string server_key_pem;
    bool operator==(const ServerCertificates&) const = default;
};

struct CertificatePair {
    std::string cert_pem;
    std::string key_pem;
};

struct CertificateFacts {
    std::string public_key;  // the subjectPublicKey bit string's content
    std::int64_t not_before = 0;
    std::int64_t not_after = 0;
    bool has_server_auth = false;
    bool is_ca = false;
};

// A file as read: its bytes, and the text the rules see (the bytes when
// they are UTF-8, else empty).
struct StoredText {
    std::string bytes;
    bool utf8 = true;
    std::string text() const { return utf8 ? bytes : std::string(); }
};

struct RootUsable {
    CertificatePair pair;
};
struct RootUnusable {
    std::optional<StoredText> cert;
    std::optional<StoredText> key;
};
using RootState = std::variant<RootUsable, RootUnusable, std::string>;

// Whole seconds since 1970 from the system clock, 0 before it.
std::int64_t unix_seconds_now();

// Reuses the stored root and server certificate when they still fit
// `addresses` at `now`, else makes what is missing. Only a read or write
// failure is an error.
Result<ServerCertificates, std::string> load_or_create_server_certificate(const fs::path& folder,
                                                                           const std::vector<IpAddr>& addresses,
                                                                           std::int64_t now);
Result<ServerCertificates, std::string> regenerate_server_certificate(const fs::path& folder,
                                                                       const std::vector<IpAddr>& addresses,
                                                                       std::int64_t now);
Result<ServerCertificates, std::string> regenerate_root(const fs::path& folder, const std::vector<IpAddr>& addresses,
                                                        std::int64_t now);
// The root certificate PEM when usable, none when not, or the read error.
Result<std::optional<std::string>, std::string> usable_root_certificate(const fs::path& folder, std::int64_t now);

struct RootLoaded {
    CertificatePair pair;
    bool created = false;
};
Result<RootLoaded, std::string> load_or_create_root(const fs::path& folder, std::int64_t now);
RootState load_root(const fs::path& folder, std::int64_t now);
Result<CertificatePair, std::string> create_root(const fs::path& folder, const std::optional<StoredText>& old_cert,
                                                 const std::optional<StoredText>& old_key, std::int64_t now);
Result<ServerCertificates, std::string> create_server_certificate(const fs::path& folder,
                                                                  const std::vector<IpAddr>& addresses,
                                                                  const CertificatePair& root, std::int64_t now);

Result<CertificatePair, std::string> generate_root_certificate(std::int64_t now);
Result<CertificatePair, std::string> generate_server_certificate(const std::vector<IpAddr>& addresses,
                                                                 std::string_view root_cert_pem,
                                                                 std::string_view root_key_pem, std::int64_t now);

// DER bytes of the first CERTIFICATE block, or "certificato illeggibile: {}".
Text certificate_der(std::string_view pem);
// SHA-256 of the DER as uppercase hexadecimal byte pairs joined by ":".
std::string certificate_fingerprint(std::string_view der);
Text pem_fingerprint(std::string_view pem);
// The not-after date as "%Y-%m-%d", or the failure text.
Text expiry_date_text(std::string_view pem);

Result<CertificateFacts, std::string> certificate_validity(std::string_view pem);
bool key_matches_certificate(std::string_view cert_pem, std::string_view key_pem);
bool certificate_covers_addresses(std::string_view cert_pem, std::string_view root_pem,
                                  const std::vector<IpAddr>& addresses, std::int64_t now);
// 127.0.0.1, then each address not already named.
std::vector<IpAddr> certificate_ip_addresses(const std::vector<IpAddr>& addresses);

// Not-before: the day before the UTC date of `now`, 00:00:00; not-after:
// that date plus `days`, 00:00:00.
std::pair<std::int64_t, std::int64_t> validity_days(std::int64_t now, std::int64_t days);

// Writes through the sibling with the last extension replaced by "tmp":
// leftover removed, created exclusively (mode 0600 for `private_file`),
// written and flushed to the device, renamed onto the path.
Result<void, std::string> write_file_replacing(const fs::path& path, std::string_view bytes, bool private_file);
Result<void, std::string> write_pem_pair(const fs::path& folder, const char* cert_name, const char* key_name,
                                         std::string_view cert_pem, std::string_view key_pem);
// The whole file; none when it is missing; "{path}: {error}" otherwise.
Result<std::optional<StoredText>, std::string> read_text_if_present(const fs::path& path);

// The temporary sibling used by write_file_replacing.
fs::path temporary_path(const fs::path& path);

}  // namespace vt::ingressi

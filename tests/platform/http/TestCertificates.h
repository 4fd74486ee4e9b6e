#pragma once
// Certificates made on the spot for HTTPS tests: a private CA and a server certificate it
// signed, as PEM files. Nothing here is fit for anything but loopback tests.

#include <filesystem>
#include <string>
#include <vector>

namespace platform::testing {

struct TestCertificateFiles {
    std::filesystem::path CaCertificate;      // the CA to trust
    std::filesystem::path ServerCertificate;  // the server's certificate, signed by the CA
    std::filesystem::path ServerKey;          // the server's private key (unencrypted)
};

// Writes a new CA and a server certificate for `subjectAltNames` (OpenSSL's syntax, for example
// "IP:127.0.0.1" or "DNS:localhost") into `folder`, which is created when missing. Both are
// valid from an hour ago for a day. Throws std::runtime_error with OpenSSL's reason on failure.
[[nodiscard]] TestCertificateFiles WriteTestCertificates(
    const std::filesystem::path& folder, const std::vector<std::string>& subjectAltNames);

}  // namespace platform::testing

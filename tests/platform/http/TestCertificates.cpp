/*
 * Builds a throwaway certificate chain with OpenSSL: a self-signed CA, then a server certificate
 * signed with the CA's key, each with its own P-256 key. The helpers turn OpenSSL return codes
 * into exceptions, and the smart pointers release keys, certificates and files when one is thrown.
 * Names and extensions go in before signing, because the signature covers them. The CA's private
 * key is never written out, so nothing more can be signed by that CA once the function returns.
 */
#include "tests/platform/http/TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace platform::testing {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose, which
// does not accept null.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

[[noreturn]] void Fail(const std::string& what) {
    char reason[256] = {};
    // Takes the oldest entry off this thread's error queue; when the queue is empty the code is 0
    // and the text is only generic.
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw std::runtime_error("test certificates: " + what + ": " + reason);
}

// For calls that report success as exactly 1. X509_sign returns the signature's length instead, so
// its callers compare with 0.
void Check(int ok, const std::string& what) {
    if (ok != 1) {
        Fail(what);
    }
}

KeyPtr NewKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        Fail("key generation");
    }
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // "hash" is computed from the subject's public key and "keyid" is read from the issuer, so the
    // subject needs its key, and the issuer its key identifier, before those extensions are added.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) {
        Fail("extension " + value);
    }
    const int added = X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so this one is freed either way, and before Check can throw.
    X509_EXTENSION_free(extension);
    Check(added, "adding extension " + value);
}

CertPtr NewCertificate(EVP_PKEY* key, const std::string& commonName) {
    CertPtr cert(X509_new());
    if (!cert) {
        Fail("X509_new");
    }
    Check(X509_set_version(cert.get(), 2), "version");  // v3
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial), "serial");
    // BN_bin2bn reads big-endian, so this is the top bit: 0xff becomes 0x7f. With it set, the DER
    // integer would need a 17th, leading zero byte.
    serial[0] &= 0x7f;  // positive
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    if (number == nullptr ||
        BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) == nullptr) {
        // BN_free accepts null, so both failures can share this branch.
        BN_free(number);
        Fail("serial");
    }
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    // Points into the certificate itself, so adding an entry edits the subject in place and
    // nothing is freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0),
          "subject");
    Check(X509_set_pubkey(cert.get(), key), "public key");
    return cert;
}

void WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("test certificates: cannot write " + path.string());
    }
    if (cert != nullptr) {
        Check(PEM_write_X509(file.get(), cert), "writing " + path.string());
    }
    if (key != nullptr) {
        Check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
              "writing " + path.string());
    }
}

}  // namespace

TestCertificateFiles WriteTestCertificates(const std::filesystem::path& folder,
                                           const std::vector<std::string>& subjectAltNames) {
    std::filesystem::create_directories(folder);

    KeyPtr caKey = NewKey();
    CertPtr ca = NewCertificate(caKey.get(), "Trelk Test CA");
    Check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())), "CA issuer");
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server's "keyid" below is taken from this identifier, so it must be in place first.
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
        Fail("signing the CA");
    }

    KeyPtr serverKey = NewKey();
    CertPtr server = NewCertificate(serverKey.get(), "Trelk Test Server");
    Check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())), "server issuer");
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
    std::string altNames;
    for (const auto& altName : subjectAltNames) {
        altNames += (altNames.empty() ? "" : ",") + altName;
    }
    if (!altNames.empty()) {
        AddExtension(server.get(), ca.get(), NID_subject_alt_name, altNames);
    }
    if (X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
        Fail("signing the server certificate");
    }

    TestCertificateFiles files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
    WritePem(files.CaCertificate, ca.get(), nullptr);
    WritePem(files.ServerCertificate, server.get(), nullptr);
    WritePem(files.ServerKey, nullptr, serverKey.get());
    return files;
}

}  // namespace platform::testing

/*
 * Computes SHA-256 digests with OpenSSL's EVP functions and writes them as hex text. Hashing
 * memory and hashing a file follow the same path: NewSha256 makes a started context, the bytes are
 * fed in, and Finish ends it, after which that context takes no more data. Every call has its own
 * context, so calls share no state.
 */
#include "engine/assets/Checksum.h"

#include "engine/assets/AssetError.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace engine {

namespace {

// Lets unique_ptr free the context on every way out, including the throws in NewSha256, Finish and
// the file reader.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

DigestContext NewSha256() {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw AssetError(AssetErrorKind::Io, "SHA-256: the digest cannot be set up");
    }
    return context;
}

std::string Finish(EVP_MD_CTX* context) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1) {
        throw AssetError(AssetErrorKind::Io, "SHA-256: the digest cannot be finished");
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    // Two digits per byte, high half first: 0xa7 gives 0xa, then 7, so "a7". The 32 bytes of
    // SHA-256 make 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(Hex[digest[i] >> 4]);
        out.push_back(Hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    DigestContext context = NewSha256();
    EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
    return Finish(context.get());
}

std::string Sha256Hex(std::string_view bytes) {
    return Sha256Hex(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Sha256HexOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw AssetError(AssetErrorKind::Io, "cannot read " + file.string());
    }
    DigestContext context = NewSha256();
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count: a file of 100000 bytes arrives as 65536, then 34464.
        const std::streamsize got = in.gcount();
        if (got > 0) {
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
        }
    }
    // Reaching the end of the file also stops the loop, but sets only the eof and fail bits; bad
    // means that reading itself broke.
    if (in.bad()) {
        throw AssetError(AssetErrorKind::Io, "cannot read " + file.string());
    }
    return Finish(context.get());
}

// Upper-case digits are refused, so an accepted text can be compared directly with the output of
// Sha256Hex.
bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace engine

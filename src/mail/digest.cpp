#include "mail/digest.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

namespace mail {
namespace {

std::string Hex(const unsigned char* digest, std::size_t length) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

#ifdef _WIN32

constexpr std::size_t kMd5Bytes = 16;

// One digest through BCrypt; keyed (HMAC) when key is given. Empty if the system refused.
std::string BcryptMd5(const std::string_view* key, std::string_view message) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr,
                                                    key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0)))
        return {};
    // BCrypt takes non-const buffers; it does not write to them.
    auto bytes = [](std::string_view s) {
        return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data()));
    };
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[kMd5Bytes];
    bool ok =
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, key ? bytes(*key) : nullptr,
                                        key ? static_cast<ULONG>(key->size()) : 0, 0));
    ok = ok && BCRYPT_SUCCESS(
                   BCryptHashData(hash, bytes(message), static_cast<ULONG>(message.size()), 0));
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? Hex(digest, sizeof digest) : std::string();
}

}  // namespace

std::string Md5Hex(std::string_view message) {
    return BcryptMd5(nullptr, message);
}

std::string HmacMd5Hex(std::string_view key, std::string_view message) {
    return BcryptMd5(&key, message);
}

#else

}  // namespace

std::string Md5Hex(std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(message.data(), message.size(), digest, &length, EVP_md5(), nullptr);
    return Hex(digest, length);
}

std::string HmacMd5Hex(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return Hex(digest, length);
}

#endif

}  // namespace mail

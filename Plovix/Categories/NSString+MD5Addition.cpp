/*
 * Hashes text with MD5 through OpenSSL's EVP interface and writes the digest as lower-case
 * hexadecimal.
 */
#include "Categories/NSString+MD5Addition.h"

#include <array>
#include <memory>

#include <openssl/evp.h>

std::optional<std::string> stringFromMD5(std::string_view string) {
    if (string.empty()) return std::nullopt;
    // The text goes in as a C string: it ends at the first zero byte.
    const std::string_view bytes = string.substr(0, string.find('\0'));

    // The unique_ptr frees the context on every return, including the failing ones.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Any failed step, or a digest that is not MD5's 16 bytes, gives nothing rather than a partial
    // string.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != 16) {
        return std::nullopt;
    }

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    // Each byte gives two digits, high nibble first: 0xA3 becomes "a3", so 16 bytes give 32
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

#pragma once
// Owned OpenSSL objects and the algorithms this folder uses, fetched once per
// process: fetching by name costs more than a small seal or digest.

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/CryptoError.hpp"

namespace Kestrel::OpenSSLHandles {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* object) const noexcept { Free(object); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using MACContext = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX, EVP_MAC_CTX_free>>;
using KDFContext = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

const EVP_MD& sha256();
EVP_MAC& hmac();
EVP_KDF& hkdf();
const EVP_CIPHER& chacha20Poly1305();

// OpenSSL takes lengths as int; longer inputs go in pieces of this size.
inline constexpr std::size_t maxPiece = std::size_t{1} << 30;

inline const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
inline unsigned char* bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// Throws CryptoError with `sentence` unless `status` is OpenSSL's success.
inline void require(int status, const char* sentence) {
  if (status != 1) throw CryptoError(sentence);
}

}  // namespace Kestrel::OpenSSLHandles

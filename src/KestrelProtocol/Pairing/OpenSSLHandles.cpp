/*
 * Fetches each algorithm from OpenSSL's default library context on first use and keeps a reference
 * in a function-local static, so later calls skip the lookup by name.
 */
#include "KestrelProtocol/Pairing/OpenSSLHandles.hpp"

#include <openssl/core_names.h>

namespace Kestrel::OpenSSLHandles {
namespace {

template <class T>
T& fetchedOnce(T* algorithm, const char* name) {
  // A failed fetch throws here. Because the static's initialization then did not finish, the next
  // call tries the fetch again.
  if (algorithm == nullptr) throw CryptoError(std::string("The cryptography library has no ") + name + ".");
  return *algorithm;
}

}  // namespace

// Fetched algorithms are kept for the life of the process.
const EVP_MD& sha256() {
  static const EVP_MD& md = fetchedOnce(EVP_MD_fetch(nullptr, "SHA256", nullptr), "SHA-256");
  return md;
}

EVP_MAC& hmac() {
  static EVP_MAC& mac = fetchedOnce(EVP_MAC_fetch(nullptr, "HMAC", nullptr), "HMAC");
  return mac;
}

EVP_KDF& hkdf() {
  static EVP_KDF& kdf = fetchedOnce(EVP_KDF_fetch(nullptr, "HKDF", nullptr), "HKDF");
  return kdf;
}

const EVP_CIPHER& chacha20Poly1305() {
  static const EVP_CIPHER& cipher =
      fetchedOnce(EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr), "ChaCha20-Poly1305");
  return cipher;
}

}  // namespace Kestrel::OpenSSLHandles

/*
 * Derives key bytes with OpenSSL's HKDF, using the algorithm fetched once through OpenSSLHandles.
 * Empty inputs are first mapped to forms OpenSSL accepts. The parameters point into the caller's
 * views and into the static buffers here, so they are valid only for the derive call.
 */
#include "KestrelProtocol/Pairing/HKDFSHA256.hpp"

#include <openssl/core_names.h>

#include "KestrelProtocol/Pairing/OpenSSLHandles.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"

namespace Kestrel::HKDFSHA256 {
namespace {

OSSL_PARAM octets(const char* name, std::string_view value) {
  // OpenSSL reads these parameters and never writes them.
  return OSSL_PARAM_construct_octet_string(name, const_cast<char*>(value.data()), value.size());
}

}  // namespace

std::string derive(std::string_view ikm, std::string_view salt, std::string_view info, std::int64_t length) {
  using namespace OpenSSLHandles;
  // Length is checked before any OpenSSL work. For example, 8161, one past 255*32 = 8160, gives an
  // empty string, the same as 0.
  if (length <= 0 || length > maxLength) return {};
  static constexpr char zeroSalt[SHA256Digest::length] = {};
  // An empty salt becomes 32 zero bytes, the SHA-256 output length, which is HKDF's own default
  // salt.
  if (salt.empty()) salt = std::string_view(zeroSalt, sizeof zeroSalt);
  // An empty key would read as no key at all; the pointer must be real.
  static constexpr char noKey = 0;
  if (ikm.empty()) ikm = std::string_view(&noKey, 0);

  KDFContext context(EVP_KDF_CTX_new(&hkdf()));
  if (!context) throw CryptoError("HKDF could not start.");
  char digestName[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
                               octets(OSSL_KDF_PARAM_KEY, ikm), octets(OSSL_KDF_PARAM_SALT, salt),
                               octets(OSSL_KDF_PARAM_INFO, info), OSSL_PARAM_construct_end()};
  // The output is sized up front; OpenSSL fills all of it, or require throws CryptoError.
  std::string out(static_cast<std::size_t>(length), '\0');
  require(EVP_KDF_derive(context.get(), bytes(out), out.size(), params), "HKDF failed.");
  return out;
}

}  // namespace Kestrel::HKDFSHA256

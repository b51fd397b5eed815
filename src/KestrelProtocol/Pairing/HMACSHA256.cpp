/*
 * Computes HMAC-SHA256 through OpenSSL's EVP_MAC, using the process-wide algorithm from
 * OpenSSLHandles. The message is fed in pieces no longer than maxPiece. A failure at any step
 * throws CryptoError, and the context handle frees the context on every path.
 */
#include "KestrelProtocol/Pairing/HMACSHA256.hpp"

#include <openssl/core_names.h>

#include "KestrelProtocol/Pairing/OpenSSLHandles.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"

namespace Kestrel::HMACSHA256 {

std::string mac(std::string_view key, std::string_view message) {
  using namespace OpenSSLHandles;
  MACContext context(EVP_MAC_CTX_new(&hmac()));
  if (!context) throw CryptoError("HMAC-SHA256 could not start.");
  char digestName[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                               OSSL_PARAM_construct_end()};
  // A null key pointer would mean "keep the previous key"; the empty key
  // needs a real one.
  static constexpr unsigned char noKey = 0;
  require(EVP_MAC_init(context.get(), key.empty() ? &noKey : bytes(key), key.size(), params),
          "HMAC-SHA256 could not take its key.");
  // For example, a message of 2^31 bytes goes in as two pieces of 2^30 bytes. An empty message
  // makes no update call and yields the tag of the empty string.
  for (std::size_t at = 0; at < message.size(); at += maxPiece) {
    const std::string_view piece = message.substr(at, maxPiece);
    require(EVP_MAC_update(context.get(), bytes(piece), piece.size()), "HMAC-SHA256 failed.");
  }
  // The buffer is sized to the 32-byte SHA-256 output, the most EVP_MAC_final writes here.
  std::string tag(SHA256Digest::length, '\0');
  std::size_t written = 0;
  require(EVP_MAC_final(context.get(), bytes(tag), &written, tag.size()), "HMAC-SHA256 failed.");
  return tag;
}

}  // namespace Kestrel::HMACSHA256

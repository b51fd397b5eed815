#include "KestrelProtocol/Pairing/SHA256Digest.hpp"

#include "KestrelProtocol/Pairing/OpenSSLHandles.hpp"

namespace Kestrel::SHA256Digest {

std::string hash(std::string_view bytes) {
  using namespace OpenSSLHandles;
  std::string digest(length, '\0');
  // EVP_Digest takes a size_t length: no pieces needed.
  require(EVP_Digest(bytes.data(), bytes.size(), OpenSSLHandles::bytes(digest), nullptr, &sha256(), nullptr),
          "SHA-256 failed.");
  return digest;
}

}  // namespace Kestrel::SHA256Digest

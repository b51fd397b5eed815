#include "KestrelProtocol/Pairing/X25519Pairing.hpp"

#include "KestrelProtocol/Pairing/HKDFSHA256.hpp"
#include "KestrelProtocol/Pairing/OpenSSLHandles.hpp"
#include "KestrelProtocol/Pairing/PairingLabels.hpp"
#include "KestrelProtocol/Support/SecureRandom.hpp"

namespace kestrel {
namespace {

using namespace OpenSSLHandles;

Key x25519PrivateKey(std::string_view raw) {
  if (raw.size() != X25519Pairing::keyLength) throw CryptoError("An X25519 private key must be 32 bytes.");
  Key key(EVP_PKEY_new_raw_private_key_ex(nullptr, "X25519", nullptr, bytes(raw), raw.size()));
  if (!key) throw CryptoError("The X25519 private key was refused.");
  return key;
}

}  // namespace

X25519Pairing::X25519Pairing() : X25519Pairing(SecureRandom::bytes(keyLength)) {}

X25519Pairing::X25519Pairing(std::string_view privateKeyData) {
  const Key key = x25519PrivateKey(privateKeyData);
  std::string publicKey(keyLength, '\0');
  std::size_t length = publicKey.size();
  require(EVP_PKEY_get_raw_public_key(key.get(), bytes(publicKey), &length), "The X25519 public key is unavailable.");
  privateKeyData_ = std::string(privateKeyData);
  publicKey_ = std::move(publicKey);
}

std::string X25519Pairing::sharedKey(std::string_view peerPublicKey, std::string_view pairID) const {
  if (peerPublicKey.size() != keyLength) throw CryptoError("An X25519 public key must be 32 bytes.");
  const Key own = x25519PrivateKey(privateKeyData_);
  const Key peer(EVP_PKEY_new_raw_public_key_ex(nullptr, "X25519", nullptr, bytes(peerPublicKey), peerPublicKey.size()));
  if (!peer) throw CryptoError("The peer's X25519 public key was refused.");
  const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
  if (!context) throw CryptoError("X25519 could not start.");
  require(EVP_PKEY_derive_init(context.get()), "X25519 could not start.");
  require(EVP_PKEY_derive_set_peer(context.get(), peer.get()), "The peer's X25519 public key was refused.");
  std::string secret(keyLength, '\0');
  std::size_t length = secret.size();
  require(EVP_PKEY_derive(context.get(), bytes(secret), &length), "The X25519 agreement failed.");
  return HKDFSHA256::derive(secret, pairID, PairingLabels::relay, keyLength);
}

}  // namespace kestrel

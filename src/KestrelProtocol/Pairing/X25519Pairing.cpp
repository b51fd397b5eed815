/*
 * Derives X25519 key pairs and pairing keys through OpenSSL's EVP interface. Keys are held as raw
 * 32-byte strings, and x25519Key turns those bytes into a fresh OpenSSL key object for each use,
 * so no OpenSSL handle outlives a call. sharedKey agrees a secret with the peer's public key and
 * passes it to HKDF-SHA256 with the pair id and the relay label, giving a key of keyLength bytes.
 */
#include "KestrelProtocol/Pairing/X25519Pairing.hpp"

#include "KestrelProtocol/Pairing/HKDFSHA256.hpp"
#include "KestrelProtocol/Pairing/OpenSSLHandles.hpp"
#include "KestrelProtocol/Pairing/PairingLabels.hpp"
#include "KestrelProtocol/Support/SecureRandom.hpp"

namespace Kestrel {
namespace {

// The length is checked before OpenSSL sees the bytes, so a wrong length gets its own message. A
// null key from OpenSSL means it refused the bytes.
OpenSSLHandles::Key x25519Key(std::string_view raw, bool isPrivate) {
  using namespace OpenSSLHandles;
  if (raw.size() != X25519Pairing::keyLength) {
    throw CryptoError(isPrivate ? "An X25519 private key must be 32 bytes." : "An X25519 public key must be 32 bytes.");
  }
  Key key(isPrivate ? EVP_PKEY_new_raw_private_key_ex(nullptr, "X25519", nullptr, bytes(raw), raw.size())
                    : EVP_PKEY_new_raw_public_key_ex(nullptr, "X25519", nullptr, bytes(raw), raw.size()));
  if (!key) throw CryptoError(isPrivate ? "The X25519 private key was refused." : "The X25519 public key was refused.");
  return key;
}

}  // namespace

// The random bytes go through the restoring constructor, so a new pair is checked and derived the
// same way as a restored one.
X25519Pairing::X25519Pairing() : X25519Pairing(SecureRandom::bytes(keyLength)) {}

X25519Pairing::X25519Pairing(std::string_view privateKeyData) {
  using namespace OpenSSLHandles;
  const Key key = x25519Key(privateKeyData, true);
  std::string publicKey(keyLength, '\0');
  std::size_t length = publicKey.size();
  require(EVP_PKEY_get_raw_public_key(key.get(), bytes(publicKey), &length), "The X25519 public key is unavailable.");
  // The members are set only after OpenSSL has accepted the key and given its public half, so a
  // constructor that throws stores nothing.
  privateKeyData_ = std::string(privateKeyData);
  publicKey_ = std::move(publicKey);
}

std::string X25519Pairing::sharedKey(std::string_view peerPublicKey, std::string_view pairID) const {
  using namespace OpenSSLHandles;
  const Key peer = x25519Key(peerPublicKey, false);
  const Key own = x25519Key(privateKeyData_, true);
  const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
  if (!context) throw CryptoError("X25519 could not start.");
  require(EVP_PKEY_derive_init(context.get()), "X25519 could not start.");
  require(EVP_PKEY_derive_set_peer(context.get(), peer.get()), "The peer's X25519 public key was refused.");
  // A low-order peer key gives the all-zero secret, which OpenSSL refuses here.
  std::string secret(keyLength, '\0');
  std::size_t length = secret.size();
  require(EVP_PKEY_derive(context.get(), bytes(secret), &length), "The X25519 agreement failed.");
  return HKDFSHA256::derive(secret, pairID, PairingLabels::relay, keyLength);
}

}  // namespace Kestrel

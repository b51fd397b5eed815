/*
 * Implements FrameCipher with OpenSSL's ChaCha20-Poly1305. Both seal and open go through
 * startCipher, which sets up a context with the key, the nonce and the direction and feeds in the
 * associated data, and then through runCipher for the body. A sealed box is the ciphertext
 * followed by the 16-byte tag; open reads that tag off the end, decrypts the rest in place and
 * lets the final step check it. Each call builds its own context, so the object holds nothing
 * between calls but its key.
 */
#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"

#include "KestrelProtocol/Pairing/OpenSSLHandles.hpp"
#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Support/SecureRandom.hpp"

namespace Kestrel {
namespace {

// OpenSSL reads 12 bytes from the nonce pointer whatever the buffer holds.
void requireNonceLength(std::string_view nonce) {
  if (nonce.size() != ChaChaPolyFrameCipher::nonceLength) {
    throw CryptoError("A ChaCha20-Poly1305 nonce must be 12 bytes.");
  }
}

OpenSSLHandles::CipherContext startCipher(const std::string& key, std::string_view nonce, std::string_view aad,
                                          bool encrypt) {
  using namespace OpenSSLHandles;
  // A fresh context per call, so no cipher state carries over from one box to the next.
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) throw CryptoError("ChaCha20-Poly1305 could not start.");
  require(EVP_CipherInit_ex2(context.get(), &chacha20Poly1305(), bytes(key), bytes(nonce), encrypt ? 1 : 0, nullptr),
          "ChaCha20-Poly1305 could not take its key and nonce.");
  // Associated data goes in with a null output buffer, which OpenSSL takes as input to
  // authenticate only; it is fed in pieces of at most maxPiece, each length cast to int.
  for (std::size_t at = 0; at < aad.size(); at += maxPiece) {
    const std::string_view piece = aad.substr(at, maxPiece);
    int written = 0;
    require(EVP_CipherUpdate(context.get(), nullptr, &written, bytes(piece), static_cast<int>(piece.size())),
            "ChaCha20-Poly1305 could not take the associated data.");
  }
  return context;
}

// Runs `in` through the cipher into `out`, which has room for it and may be
// `in` itself.
void runCipher(EVP_CIPHER_CTX* context, std::string_view in, unsigned char* out) {
  using namespace OpenSSLHandles;
  for (std::size_t at = 0; at < in.size(); at += maxPiece) {
    const std::string_view piece = in.substr(at, maxPiece);
    int written = 0;
    // Each piece lands at the offset it had in the input, since a stream cipher writes exactly as
    // many bytes as it reads; `written` is not needed.
    require(EVP_CipherUpdate(context, out + at, &written, bytes(piece), static_cast<int>(piece.size())),
            "ChaCha20-Poly1305 failed.");
  }
}

}  // namespace

ChaChaPolyFrameCipher::ChaChaPolyFrameCipher(std::string_view key) {
  if (key.size() != keyLength) throw RelayError::malformed();
  keyData_ = std::string(key);
}

std::string ChaChaPolyFrameCipher::seal(std::string_view plaintext, std::string_view nonce,
                                        std::string_view aad) const {
  using namespace OpenSSLHandles;
  requireNonceLength(nonce);
  const CipherContext context = startCipher(keyData_, nonce, aad, true);
  // The box is sized up front: a 100-byte plaintext gives 116 bytes, with the ciphertext in 0..99
  // and the tag in 100..115.
  std::string box(plaintext.size() + tagLength, '\0');
  runCipher(context.get(), plaintext, bytes(box));
  int written = 0;
  // For a stream cipher the final step adds no body bytes; it completes the tag, which can only be
  // read after it.
  require(EVP_CipherFinal_ex(context.get(), bytes(box) + plaintext.size(), &written), "ChaCha20-Poly1305 failed.");
  require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tagLength),
                              bytes(box) + plaintext.size()),
          "ChaCha20-Poly1305 gave no tag.");
  return box;
}

std::string ChaChaPolyFrameCipher::open(std::string box, std::string_view nonce, std::string_view aad) const {
  using namespace OpenSSLHandles;
  // Without this check the subtraction below would wrap around.
  if (box.size() < tagLength) throw RelayError::authenticationFailed();
  requireNonceLength(nonce);
  const CipherContext context = startCipher(keyData_, nonce, aad, false);
  const std::size_t length = box.size() - tagLength;
  // The expected tag must be set before the final step, which compares against it.
  require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tagLength), box.data() + length),
          "ChaCha20-Poly1305 could not take the tag.");
  // A stream cipher decrypts in place: the plaintext takes the ciphertext's
  // bytes, and no second buffer of the box's size is needed.
  runCipher(context.get(), std::string_view(box).substr(0, length), bytes(box));
  int written = 0;
  // The tag is checked here; a mismatch fails require with this sentence.
  require(EVP_CipherFinal_ex(context.get(), bytes(box) + length, &written),
          "The box did not open: its tag does not match.");
  // Drops the 16 tag bytes, leaving only the plaintext.
  box.resize(length);
  return box;
}

std::string ChaChaPolyFrameCipher::randomNonce() const { return SecureRandom::bytes(nonceLength); }

}  // namespace Kestrel

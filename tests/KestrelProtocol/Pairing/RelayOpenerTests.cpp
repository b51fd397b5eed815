/*
 * Tests sealing and opening encrypted relay frames for one pairing. A RelaySealer and a
 * RelayOpener sharing a cipher, pair id, direction and AAD context form the two ends of a link.
 * The sealer wraps a plaintext and counter into a frame with a fresh nonce. The opener checks, in
 * this order, frame kind, pair id, counter against its last accepted value, base64 encoding, then
 * authentication, and raises lastCounter only when all checks pass. Other tests show that
 * direction, session, link kind and key each bind the box, that a forged frame leaves its counter
 * usable, and that direction raw values parse exactly.
 */
#include "KestrelProtocol/Pairing/RelayOpener.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Pairing/CryptoError.hpp"
#include "KestrelProtocol/Pairing/RelaySealer.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "PairingTesting.hpp"

namespace Kestrel::RelayOpenerTests {
namespace {

using namespace PairingTesting;
using Frame = WireMessage::EncryptedFrame;

// A 22-character pair id of the form the pair-id validator accepts.
constexpr char pairID[] = "AAECAwQFBgcICQoLDA0ODw";

// One pairing's two ends on a LAN session: the phone seals, the Mac opens.
struct Link {
  // Both ends share one cipher built from a fixed 32-byte key, so a frame sealed by one opens on
  // the other.
  std::shared_ptr<const FrameCipher> cipher = std::make_shared<ChaChaPolyFrameCipher>(std::string(32, 'k'));
  RelaySealer phone{pairID, RelayDirection::deviceToMac, cipher, RelayAADContext::lan("session-1")};
  // The opener's last counter starts at 0, so its first frame must carry a counter above 0.
  RelayOpener mac{pairID, RelayDirection::deviceToMac, cipher, 0, RelayAADContext::lan("session-1")};
};

// Takes the encrypted frame out of a wire message; std::get throws if the message holds another
// variant.
Frame frameOf(const WireMessage& message) { return std::get<Frame>(message.value); }

WireMessage withFrame(Frame frame) { return WireMessage{std::move(frame)}; }

TEST(RelaySealer, FramesCarryThePairCounterAndAFreshNonce) {
  Link link;
  const Frame first = frameOf(link.phone.seal("hello", 7));
  EXPECT_EQ(first.pairID, pairID);
  EXPECT_EQ(first.counter, 7);
  // 16 base64 characters encode a 12-byte nonce (12 × 4 / 3 = 16).
  EXPECT_EQ(first.nonce.size(), 16u);
  // The box is the 5-byte plaintext plus a 16-byte tag. value_or("") turns a decoding failure into
  // size 0 rather than an exception.
  EXPECT_EQ(Base64::decodeStrict(first.box).value_or("").size(), 5u + 16u);
  // Sealing the same text under the same counter again gives a different nonce, because each seal
  // draws a random one.
  EXPECT_NE(frameOf(link.phone.seal("hello", 7)).nonce, first.nonce);
  EXPECT_EQ(link.mac.open(withFrame(first)), "hello");
  // Opening records the frame's counter as the last accepted one.
  EXPECT_EQ(link.mac.lastCounter, 7);
}

// A cipher whose nonces are one byte short: the sealer passes its error on.
struct ShortNonceCipher final : FrameCipher {
  ChaChaPolyFrameCipher inner{std::string(32, 'k')};
  std::string seal(std::string_view p, std::string_view n, std::string_view a) const override { return inner.seal(p, n, a); }
  std::string open(std::string b, std::string_view n, std::string_view a) const override { return inner.open(std::move(b), n, a); }
  // Eleven bytes instead of the twelve the sealer needs.
  std::string randomNonce() const override { return std::string(11, 'n'); }
};

TEST(RelaySealer, PassesTheCiphersFailureOn) {
  const RelaySealer sealer{pairID, RelayDirection::macToDevice, std::make_shared<ShortNonceCipher>(),
                           RelayAADContext::relay()};
  // The sealer lets the cipher's CryptoError reach its caller.
  EXPECT_THROW(sealer.seal("x", 1), CryptoError);
}

TEST(RelayOpener, ChecksInOrderAndMovesOnlyOnSuccess) {
  Link link;
  // Counter 5 is accepted first, so every refusal below must leave lastCounter at 5.
  ASSERT_EQ(link.mac.open(link.phone.seal("five", 5)), "five");
  const Frame genuine = frameOf(link.phone.seal("six", 6));

  // A valid frame under counter 5 relabelled with another pair id is refused as wrongPair, because
  // the pair id is checked before the counter.
  Frame otherPairReplay = frameOf(link.phone.seal("x", 5));
  otherPairReplay.pairID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
  // Counter 4 with an unparseable nonce gives replayed(4), because the counter is checked before
  // the encoding.
  Frame replayWithBadNonce = frameOf(link.phone.seal("x", 4));
  replayWithBadNonce.nonce = "!";
  Frame elevenByteNonce = genuine;
  // Valid base64 of the wrong length, 11 or 13 bytes, is still an encoding error.
  elevenByteNonce.nonce = Base64::encode(std::string(11, 'n'));
  Frame thirteenByteNonce = genuine;
  thirteenByteNonce.nonce = Base64::encode(std::string(13, 'n'));
  Frame spacedNonce = genuine;
  spacedNonce.nonce.insert(4, " ");
  Frame urlSafeBox = genuine;
  urlSafeBox.box = Base64::encode(std::string(40, '\xfb'));
  // The loop moves the standard encoding into the URL-safe alphabet, which the opener refuses.
  for (char& c : urlSafeBox.box) c = c == '+' ? '-' : c == '/' ? '_' : c;
  Frame unpaddedBox = genuine;
  // Keeps 6 of the 8 characters, dropping the "==" padding; the opener requires padded base64.
  unpaddedBox.box = Base64::encode("abcd").substr(0, 6);
  Frame otherCounter = genuine;
  // The counter is changed after sealing; since it is authenticated with the box, the box no
  // longer opens.
  otherCounter.counter = 8;
  Frame tamperedBox = genuine;
  // Appends a byte to the decoded box and re-encodes it, so the encoding is valid but
  // authentication fails.
  tamperedBox.box = Base64::encode(Base64::decodeStrict(genuine.box).value() + "!");
  Frame shortBox = genuine;
  // 15 bytes, fewer than one 16-byte tag, are refused as an authentication failure, not an
  // encoding error.
  shortBox.box = Base64::encode(std::string(15, 'b'));

  const struct {
    const char* what;
    WireMessage message;
    RelayError error;
  } refused[] = {
      {"not a frame", WireMessage{WireMessage::Unknown{"encryptedFrame2"}}, RelayError::notEncryptedFrame()},
      {"another pairing's replay", withFrame(otherPairReplay), RelayError::wrongPair()},
      {"pair id in another case", withFrame([&] { Frame f = genuine; f.pairID[0] = 'a'; return f; }()),
       RelayError::wrongPair()},
      {"the last counter again", link.phone.seal("again", 5), RelayError::replayed(5)},
      {"counter 0", link.phone.seal("zero", 0), RelayError::replayed(0)},
      {"a replay with a bad nonce", withFrame(replayWithBadNonce), RelayError::replayed(4)},
      {"11-byte nonce", withFrame(elevenByteNonce), RelayError::badEncoding()},
      {"13-byte nonce", withFrame(thirteenByteNonce), RelayError::badEncoding()},
      {"space in the nonce", withFrame(spacedNonce), RelayError::badEncoding()},
      {"URL-safe box", withFrame(urlSafeBox), RelayError::badEncoding()},
      {"unpadded box", withFrame(unpaddedBox), RelayError::badEncoding()},
      {"sealed for another counter", withFrame(otherCounter), RelayError::authenticationFailed()},
      {"tampered box", withFrame(tamperedBox), RelayError::authenticationFailed()},
      {"box shorter than a tag", withFrame(shortBox), RelayError::authenticationFailed()},
  };
  for (const auto& r : refused) {
    // relayErrorOf turns the thrown RelayError into a value to compare, and each refusal must
    // leave the counter unchanged.
    EXPECT_EQ(relayErrorOf([&] { link.mac.open(r.message); }), r.error) << r.what;
    EXPECT_EQ(link.mac.lastCounter, 5) << r.what;
  }
  // The genuine counter-6 frame still opens after every refusal, so none of them used up its
  // counter.
  EXPECT_EQ(link.mac.open(withFrame(genuine)), "six");
  EXPECT_EQ(link.mac.lastCounter, 6);
}

TEST(RelayOpener, BoxesOpenOnlyOnTheirDirectionSessionAndLink) {
  Link link;
  const auto cipher = link.cipher;
  // Each opener differs from the link's own in exactly one of direction, session, link kind or
  // key.
  const RelayOpener openers[] = {
      {pairID, RelayDirection::macToDevice, cipher, 0, RelayAADContext::lan("session-1")},  // reflected
      {pairID, RelayDirection::deviceToMac, cipher, 0, RelayAADContext::lan("session-2")},
      {pairID, RelayDirection::deviceToMac, cipher, 0, RelayAADContext::relay()},
      {pairID, RelayDirection::deviceToMac, std::make_shared<ChaChaPolyFrameCipher>(std::string(32, 'K')), 0,
       RelayAADContext::lan("session-1")},
  };
  const WireMessage frame = link.phone.seal("hi", 3);
  // Each opener is copied by value, since open changes lastCounter and the array is const.
  for (RelayOpener opener : openers) {
    EXPECT_EQ(relayErrorOf([&] { opener.open(frame); }), RelayError::authenticationFailed());
    EXPECT_EQ(opener.lastCounter, 0);
  }
}

TEST(RelayOpener, AForgedFrameDoesNotBurnItsCounter) {
  Link link;
  // The forged box under counter 9 fails authentication without raising the counter, so the
  // genuine frame with counter 9 still opens.
  Frame forged = frameOf(link.phone.seal("forged", 9));
  forged.box = Base64::encode(std::string(30, 'f'));
  EXPECT_EQ(relayErrorOf([&] { link.mac.open(withFrame(forged)); }), RelayError::authenticationFailed());
  EXPECT_EQ(link.mac.open(link.phone.seal("genuine", 9)), "genuine");
  // Counters may skip; anything at or below the last is refused afterwards.
  EXPECT_EQ(link.mac.open(link.phone.seal("skip", 40)), "skip");
  // After counter 40, counter 39 is refused even though it was never seen.
  EXPECT_EQ(relayErrorOf([&] { link.mac.open(link.phone.seal("late", 39)); }), RelayError::replayed(39));
}

TEST(RelayDirection, RawValuesAreExact) {
  // Only the exact lowercase raw values parse; case changes, a trailing space and the enumerator's
  // name give none.
  EXPECT_EQ(fromRawValue<RelayDirection>("d2m"), RelayDirection::deviceToMac);
  EXPECT_EQ(fromRawValue<RelayDirection>("m2d"), RelayDirection::macToDevice);
  for (const char* text : {"D2M", "M2d", "", "d2m ", "deviceToMac"}) {
    EXPECT_EQ(fromRawValue<RelayDirection>(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace Kestrel::RelayOpenerTests

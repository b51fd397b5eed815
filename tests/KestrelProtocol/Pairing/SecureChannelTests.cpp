/*
 * Tests SecureChannel, which seals outgoing text or wire messages into counter-numbered encrypted
 * frames and opens incoming ones. It splits messages above the chunk size and reassembles them on
 * the receiving side. Both ends are built from one LANSecret, and the side sets the direction, so
 * a Mac's frame opens only on a device channel. The tests cover counters and chunking, sender-side
 * limits checked before any counter is spent, the order of refusals when opening, counters kept
 * after a cipher failure, and reading the type field from plaintext JSON.
 */
#include "KestrelProtocol/Pairing/SecureChannel.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Pairing/CryptoError.hpp"
#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "PairingTesting.hpp"

namespace Kestrel::SecureChannelTests {
namespace {

using namespace PairingTesting;
using Side = SecureChannel::Side;
using Frame = WireMessage::EncryptedFrame;

// A pair id, a 32-byte key and a challenge; a channel with a different challenge is another
// session, whose frames do not open here.
const LANSecret secret{"AARBQzMONluMUJxQMD0THd", std::string(32, 'k'), "challenge-1"};

// Each channel gets its own cipher over the secret's key, so two channels share only the key.
SecureChannel channel(Side side, const LANSecret& of = secret) {
  return SecureChannel(of, side, std::make_shared<ChaChaPolyFrameCipher>(of.key));
}

// `count` bytes of varied text.
std::string text(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>('a' + i % 26));
  return out;
}

// Throws std::bad_variant_access if the message is not an encrypted frame.
std::int64_t counterOf(const WireMessage& frame) { return std::get<Frame>(frame.value).counter; }

TEST(SecureChannel, ChunksALargeMessageUnderConsecutiveCounters) {
  SecureChannel mac = channel(Side::mac);
  SecureChannel device = channel(Side::device);
  const std::string big = text(300000);
  // 300000 bytes at a 262144-byte chunk size make two chunks, sent under counters 1 and 2.
  const auto frames = mac.seal(big, "m1", 262144);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(counterOf(frames[0]), 1);
  EXPECT_EQ(counterOf(frames[1]), 2);
  EXPECT_EQ(mac.sentCount(), 2);
  // The first chunk opens to none because the message is still incomplete; the second completes
  // it.
  EXPECT_EQ(device.open(frames[0]), std::nullopt);
  EXPECT_EQ(device.open(frames[1]), big);
  EXPECT_EQ(device.lastReceived(), 2);

  // At the chunk size a message still goes whole, under the next counter.
  const auto whole = mac.seal(text(262144), "m2", 262144);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(counterOf(whole[0]), 3);
  EXPECT_EQ(device.open(whole[0]), text(262144));

  // The other direction, with a wire message and the standard chunk size.
  const WireMessage ack{WireMessage::PairAck{"key"}};
  // Without a chunk size the standard one is used. The ack fits one frame, which opens to JSON
  // text that decodes back to the same message.
  const auto back = device.seal(ack);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(KestrelJSON::decode(mac.open(back[0]).value()), ack);
}

TEST(SecureChannel, RefusesWhatTheReceiverMustRefuseBeforeUsingACounter) {
  SecureChannel mac = channel(Side::mac);
  // 128 chunks are the most a receiver takes.
  EXPECT_EQ(mac.seal(text(128 * 10), "m", 10).size(), 128u);
  EXPECT_EQ(mac.sentCount(), 128);
  // seal throws malformed before spending a counter, so sentCount stays 128. The cases are 1281
  // bytes at 10 per chunk (129 chunks), 32 MiB + 1 at 262144 (129 chunks), 262145-byte chunks
  // (larger than a receiver takes), and 130 bytes at size 0, treated as 1 (130 chunks).
  const struct {
    std::size_t bytes;
    std::int64_t chunkSize;
  } refused[] = {
      {128 * 10 + 1, 10},
      {32 * 1024 * 1024 + 1, 262144},
      {262145 * 2, 262145},  // chunks larger than a receiver takes
      {130, 0},              // a chunk size below 1 counts as 1
  };
  for (const auto& c : refused) {
    EXPECT_EQ(relayErrorOf([&] { (void)mac.seal(std::string(c.bytes, 'x'), "m", c.chunkSize); }),
              RelayError::malformed())
        << c.bytes;
    EXPECT_EQ(mac.sentCount(), 128);
  }
  // A whole message is never refused.
  EXPECT_EQ(mac.seal(text(300000), "m", 400000).size(), 1u);
}

TEST(SecureChannel, RefusalsOnOpening) {
  SecureChannel mac = channel(Side::mac);
  SecureChannel device = channel(Side::device);
  const auto chunks = mac.seal(text(30), "m", 10);
  ASSERT_EQ(chunks.size(), 3u);
  // The three chunks take counters 1 to 3, and the ping takes 4.
  const WireMessage ping = mac.seal(std::string(R"({"type":"ping"})"), "p").front();

  // Wrong direction: a Mac's frame does not open on another Mac channel.
  SecureChannel otherMac = channel(Side::mac);
  // A second Mac channel expects device-to-Mac frames, so the Mac's own frame fails authentication
  // there.
  EXPECT_EQ(relayErrorOf([&] { (void)otherMac.open(chunks[0]); }), RelayError::authenticationFailed());
  // Another connection's session.
  SecureChannel otherSession = channel(Side::device, LANSecret{secret.pairID, secret.key, "challenge-2"});
  EXPECT_EQ(relayErrorOf([&] { (void)otherSession.open(ping); }), RelayError::authenticationFailed());
  // A failed authentication leaves the last received counter at 0.
  EXPECT_EQ(otherSession.lastReceived(), 0);
  // Not a frame.
  EXPECT_EQ(relayErrorOf([&] { (void)device.open(WireMessage{WireMessage::PairAck{"k"}}); }),
            RelayError::notEncryptedFrame());

  // The second chunk first.
  EXPECT_EQ(relayErrorOf([&] { (void)device.open(chunks[1]); }), RelayError::malformed());
  EXPECT_EQ(device.lastReceived(), 2);
  // Replays of an opened frame, and of earlier counters.
  EXPECT_EQ(relayErrorOf([&] { (void)device.open(chunks[1]); }), RelayError::replayed(2));
  // Counter 1 is below the last received 2, so chunk 0 is a replay even though it was never
  // opened.
  EXPECT_EQ(relayErrorOf([&] { (void)device.open(chunks[0]); }), RelayError::replayed(1));
  // Counter 4 is above 2, so the ping opens; counter 3 does not have to arrive first.
  EXPECT_EQ(device.open(ping), R"({"type":"ping"})");
  EXPECT_EQ(relayErrorOf([&] { (void)device.open(ping); }), RelayError::replayed(4));
}

// Fails its third seal.
struct FailingCipher final : FrameCipher {
  ChaChaPolyFrameCipher inner{std::string(32, 'k')};
  // mutable because seal is const; counts the calls over the cipher's whole life.
  mutable int seals = 0;
  std::string seal(std::string_view p, std::string_view n, std::string_view a) const override {
    if (++seals == 3) throw CryptoError("The cipher failed.");
    return inner.seal(p, n, a);
  }
  std::string open(std::string b, std::string_view n, std::string_view a) const override { return inner.open(std::move(b), n, a); }
  std::string randomNonce() const override { return inner.randomNonce(); }
};

TEST(SecureChannel, CountersRaisedBeforeACipherFailureStayUsed) {
  SecureChannel mac(secret, Side::mac, std::make_shared<FailingCipher>());
  // 40 bytes at 10 per chunk need four seals. The third throws after counters 1 to 3 were taken,
  // so sentCount is 3 and the next message gets counter 4 rather than reusing 3.
  EXPECT_THROW((void)mac.seal(text(40), "m", 10), CryptoError);
  EXPECT_EQ(mac.sentCount(), 3);
  const auto next = mac.seal(std::string("{}"), "n");
  EXPECT_EQ(counterOf(next.front()), 4);
  // A fresh device channel, whose last received counter is 0, opens the frame with counter 4.
  EXPECT_EQ(channel(Side::device).open(next.front()), "{}");
}

TEST(SecureChannel, PlaintextType) {
  // A ping padded to `size` bytes of valid JSON.
  auto padded = [](std::size_t size) {
    const std::string head = R"({"type":"ping","pad":")";
    // The head is 22 bytes and the closing quote and brace 2, so size − 24 x's make the text
    // exactly `size` bytes.
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  ASSERT_EQ(padded(65536).size(), 65536u);
  // 65535 bytes still give a type; 65536 give none.
  const struct {
    std::string frame;
    std::optional<std::string> type;
  } cases[] = {
      {R"({"type":"ping"})", "ping"},
      {R"({"counter":1,"type":"encryptedFrame"})", "encryptedFrame"},
      {padded(65535), "ping"},
      {padded(65536), std::nullopt},
      {R"(["ping"])", std::nullopt},
      {R"({"type":1})", std::nullopt},
      {R"({"type":null})", std::nullopt},
      {R"({"kind":"ping"})", std::nullopt},
      {R"({"type":"ping")", std::nullopt},
      {"", std::nullopt},
      {"\"ping\"", std::nullopt},
  };
  // The first 40 bytes label a failure, so the padded cases are not printed whole.
  for (const auto& c : cases) EXPECT_EQ(SecureChannel::plaintextType(c.frame), c.type) << c.frame.substr(0, 40);
}

}  // namespace
}  // namespace Kestrel::SecureChannelTests

/*
 * Exercises DeviceLink, which sits between a phone connection and the message handlers. Before an
 * approval seals it, frames and messages pass through untouched. Once sealed, it opens and
 * reassembles the phone's encrypted frames, seals outbound text into numbered frames, and gives
 * each inbound frame a verdict: handle with messages, drop, or close. A SecureChannel on the
 * device side, built from the same LANSecret and cipher factory, plays the phone. A link keeps its
 * replay counter and partial reassembly between calls, so the steps in each test run in the order
 * written.
 */
#include "KestrelCore/Phones/DeviceLink.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel::DeviceLinkTests {
namespace {

using Verdict = DeviceLink::Inbound::Verdict;
using Inbound = DeviceLink::Inbound;
using Frame = WireMessage::EncryptedFrame;
using Side = SecureChannel::Side;

// Shared by both ends in most tests; its 32-byte key is one byte longer than the short key the
// approval test expects the factory to reject.
const LANSecret secret{"AARBQzMONluMUJxQMD0THd", std::string(32, 'k'), "challenge-1"};
// A different pair id and key, so its frames cannot open on a link sealed with secret.
const LANSecret otherPairing{"EBAOOuKXHltNITicHZ3nKe", std::string(32, 'q'), "challenge-1"};
// Same pair id and key but another session value, standing for a second connection of the same
// phone.
const LANSecret otherSession{secret.pairID, secret.key, "challenge-2"};

std::shared_ptr<const FrameCipher> chaCha(std::string_view key) { return std::make_shared<ChaChaPolyFrameCipher>(key); }

SecureChannel phone(const LANSecret& of = secret) { return SecureChannel(of, Side::device, chaCha(of.key)); }

DeviceLink sealedLink() {
  DeviceLink link;
  link.approved(secret, DeviceRoute::wifi, chaCha);
  return link;
}

std::string text(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>('a' + i % 26));
  return out;
}

// The frames of one message as the phone writes them.
std::vector<std::string> phoneFrames(SecureChannel& from, std::string_view json) {
  std::vector<std::string> frames;
  // A long message may come back as several frames; reusing one channel keeps its counter rising
  // across calls, which the replay and counter checks below rely on.
  for (const WireMessage& frame : from.seal(json, "9b2f0c1e")) frames.push_back(KestrelJSON::encode(frame));
  return frames;
}

// Flips one bit in the middle of the sealed box and keeps every other field, so the frame still
// parses but cannot authenticate.
std::string withFlippedBoxByte(const std::string& encoded) {
  WireMessage message = KestrelJSON::decode(encoded);
  Frame& frame = std::get<Frame>(message.value);
  std::string box = *Base64::decodeStrict(frame.box);
  box[box.size() / 2] ^= 0x01;
  frame.box = Base64::encode(box);
  return KestrelJSON::encode(message);
}

TEST(DeviceLink, UnsealedPassesEverythingWhole) {
  SecureChannel device = phone();
  const std::string sealed = phoneFrames(device, R"({"type":"hello"})").front();
  DeviceLink link;
  // An unapproved link hands back even a sealed frame, invalid JSON and the empty string
  // unchanged.
  for (const std::string& frame : {sealed, std::string("not json"), std::string(R"({"type":"hello"})"), std::string()}) {
    EXPECT_EQ(link.inbound(frame), Inbound::handle({frame}));
  }
  EXPECT_EQ(link.outbound(R"({"type":"ticket"})"), std::vector<std::string>{R"({"type":"ticket"})"});
}

TEST(DeviceLink, SealedInboundFramesAndVerdicts) {
  SecureChannel device = phone();
  SecureChannel stranger = phone(otherPairing);
  SecureChannel otherConnection = phone(otherSession);
  const std::string hello = R"({"type":"hello","client":{}})";
  const std::string first = phoneFrames(device, hello).front();
  const std::string flipped = withFlippedBoxByte(phoneFrames(device, R"({"type":"ack"})").front());
  const std::string big = text(300000);
  const std::vector<std::string> chunks = phoneFrames(device, big);
  ASSERT_EQ(chunks.size(), 2u);
  // The stray spaces and newline check that an allowed plain ping is passed on exactly as
  // received.
  const std::string plainPing = " { \"type\" : \"ping\" , \"t\":1 }\n";
  const std::string hugePing = R"({"type":"ping","pad":")" + std::string(70000, 'x') + "\"}";

  struct Step {
    const char* what;
    std::string frame;
    Inbound expected;
  };
  // Sealed-frame failures (a replay, a bad box, a foreign pairing or session) close the
  // connection. Plain text other than a ping or pong, bad JSON, a ping over 65535 bytes, or an
  // encrypted frame missing fields is only dropped. The first chunk yields no messages until the
  // second completes the text.
  const std::vector<Step> steps = {
      {"a sealed message", first, Inbound::handle({hello})},
      {"its replay", first, Inbound::close()},
      {"a flipped box byte", flipped, Inbound::close()},
      {"another pairing's frame", phoneFrames(stranger, hello).front(), Inbound::close()},
      {"another connection's frame", phoneFrames(otherConnection, hello).front(), Inbound::close()},
      {"a plain ping, byte for byte", plainPing, Inbound::handle({plainPing})},
      {"a plain pong", R"({"type":"pong"})", Inbound::handle({R"({"type":"pong"})"})},
      {"a plain hello", hello, Inbound::drop()},
      {"invalid JSON", "{\"type\":\"ping\"", Inbound::drop()},
      {"a ping over 65535 bytes", hugePing, Inbound::drop()},
      {"a sealed frame without its keys", R"({"type":"encryptedFrame","pairID":"x"})", Inbound::drop()},
      {"the first of two chunks", chunks[0], Inbound::handle({})},
      {"the second", chunks[1], Inbound::handle({big})},
  };
  DeviceLink link = sealedLink();
  for (const Step& step : steps) {
    // A verdict other than messages must leave the replay counter where it was.
    const std::int64_t before = link.channel()->lastReceived();
    const Inbound verdict = link.inbound(step.frame);
    EXPECT_EQ(verdict.verdict, step.expected.verdict) << step.what;
    EXPECT_TRUE(verdict == step.expected) << step.what;
    if (verdict.verdict != Verdict::messages) {
      EXPECT_EQ(link.channel()->lastReceived(), before) << step.what;
    }
  }
  // Counters ran 1 for first, 2 for the refused flipped frame, and 3 and 4 for the chunks; plain
  // pings and pongs do not move the counter.
  EXPECT_EQ(link.channel()->lastReceived(), 4);
}

TEST(DeviceLink, SealedOutboundOpensOnThePhone) {
  DeviceLink link = sealedLink();
  SecureChannel device = phone();
  const std::string large = R"({"type":"welcome","pad":")" + text(600000) + "\"}";
  const std::optional<std::vector<std::string>> frames = link.outbound(large);
  ASSERT_TRUE(frames.has_value());
  ASSERT_EQ(frames->size(), 3u);
  std::optional<std::string> opened;
  for (std::size_t i = 0; i < frames->size(); ++i) {
    const WireMessage frame = KestrelJSON::decode((*frames)[i]);
    // Frames are numbered from 1 in send order, and the phone opens nothing until the third
    // completes the message.
    EXPECT_EQ(std::get<Frame>(frame.value).counter, static_cast<std::int64_t>(i + 1));
    opened = device.open(frame);
    EXPECT_EQ(opened.has_value(), i == 2);
  }
  EXPECT_EQ(opened, large);

  const auto small = link.outbound(R"({"type":"pong"})");
  ASSERT_TRUE(small && small->size() == 1u);
  EXPECT_EQ(device.open(KestrelJSON::decode(small->front())), R"({"type":"pong"})");

  // More than the phone's reassembler takes: nothing is sent and no counter
  // is used, and the link goes on.
  EXPECT_EQ(link.outbound(std::string(33u << 20, 'x')), std::nullopt);
  // The refused message used no counter: the three chunks plus the pong still make 4.
  EXPECT_EQ(link.channel()->sentCount(), 4);
  EXPECT_EQ(link.outbound("{}").value().size(), 1u);
}

TEST(DeviceLink, ApprovalSealsOnlyWiFiAndUSBWithASecretAndACipher) {
  const DeviceLink::CipherFactory nullCipher = [](std::string_view) { return std::shared_ptr<const FrameCipher>(); };
  const LANSecret shortKey{secret.pairID, std::string(31, 'k'), secret.session};
  struct Case {
    const char* what;
    std::optional<LANSecret> secret;
    DeviceRoute route;
    DeviceLink::CipherFactory factory;
    bool sealed;
  };
  const std::vector<Case> cases = {
      {"wifi", secret, DeviceRoute::wifi, chaCha, true},
      {"usb", secret, DeviceRoute::usb, chaCha, true},
      {"relay", secret, DeviceRoute::relay, chaCha, false},
      {"simulator", secret, DeviceRoute::simulator, chaCha, false},
      {"no secret", std::nullopt, DeviceRoute::wifi, chaCha, false},
      {"a factory that throws", shortKey, DeviceRoute::usb, chaCha, false},
      {"a factory that gives nothing", secret, DeviceRoute::wifi, nullCipher, false},
  };
  for (const Case& c : cases) {
    DeviceLink link;
    link.approved(c.secret, c.route, c.factory);
    EXPECT_EQ(link.isSealed(), c.sealed) << c.what;
    EXPECT_EQ(DeviceLink::seals(c.route), c.route == DeviceRoute::wifi || c.route == DeviceRoute::usb);
    if (!c.sealed) {
      EXPECT_EQ(link.outbound("{}"), std::vector<std::string>{"{}"}) << c.what;
    }
  }

  // A second approval keeps the first channel.
  DeviceLink link = sealedLink();
  // A second approval, even with another pairing, is ignored, so the phone of the first secret can
  // still open its frames.
  link.approved(otherPairing, DeviceRoute::wifi, chaCha);
  SecureChannel device = phone();
  EXPECT_EQ(link.inbound(phoneFrames(device, "{}").front()), Inbound::handle({"{}"}));
}

}  // namespace
}  // namespace Kestrel::DeviceLinkTests

// One message out through a sealed device link and one in: DeviceLink's
// outbound (chunking at 256 KiB, sealing with ChaCha20-Poly1305, encoding
// each frame as JSON) and inbound (decoding the frame, opening it, checking
// its counter and reassembling the chunks). Only the link's two calls are
// timed; the phone's side (opening what went out, sealing what comes in)
// runs off the clock. Bytes per second count the message's bytes once per
// round, so the link moves twice that.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KestrelCore/Phones/DeviceLink.hpp"
#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel::DeviceLinkBenchmark {
namespace {

void linkRoundTrip(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::string message = R"({"type":"ticket","pad":")";
  while (message.size() + 2 < size) message.push_back(static_cast<char>('a' + message.size() % 26));
  message += "\"}";

  const LANSecret secret{"AAECAwQFBgcICQoLDA0ODw", std::string(32, 'k'), "challenge-1"};
  const auto makeCipher = [](std::string_view key) -> std::shared_ptr<const FrameCipher> {
    return std::make_shared<ChaChaPolyFrameCipher>(key);
  };
  DeviceLink link;
  link.approved(secret, DeviceRoute::wifi, makeCipher);
  SecureChannel phone(secret, SecureChannel::Side::device, makeCipher(secret.key));

  double outSeconds = 0, inSeconds = 0;
  for (auto _ : state) {
    const auto outStart = std::chrono::steady_clock::now();
    const std::optional<std::vector<std::string>> out = link.outbound(message);
    const auto outEnd = std::chrono::steady_clock::now();
    if (!out) {
      state.SkipWithError("The message could not be sealed.");
      break;
    }
    std::optional<std::string> received;
    for (const std::string& frame : *out) received = phone.open(KestrelJSON::decode(frame));
    std::vector<std::string> in;
    for (const WireMessage& frame : phone.seal(*received, "9b2f0c1e")) in.push_back(KestrelJSON::encode(frame));

    const auto inStart = std::chrono::steady_clock::now();
    DeviceLink::Inbound verdict;
    for (const std::string& frame : in) verdict = link.inbound(frame);
    const auto inEnd = std::chrono::steady_clock::now();
    if (verdict.messages.size() != 1 || verdict.messages.front().size() != message.size()) {
      state.SkipWithError("The message did not come back whole.");
      break;
    }
    outSeconds += std::chrono::duration<double>(outEnd - outStart).count();
    inSeconds += std::chrono::duration<double>(inEnd - inStart).count();
    state.SetIterationTime(std::chrono::duration<double>((outEnd - outStart) + (inEnd - inStart)).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
  state.counters["outbound_us"] = outSeconds / static_cast<double>(state.iterations()) * 1e6;
  state.counters["inbound_us"] = inSeconds / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(linkRoundTrip)->Arg(1 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::DeviceLinkBenchmark

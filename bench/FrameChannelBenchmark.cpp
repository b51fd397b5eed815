// One message through the frame layer, as a phone sends it and the Mac takes
// it: split into payloads of 256 KiB, each payload encoded, sealed into an
// encryptedFrame (ChaCha20-Poly1305 with a random nonce, nonce and box in
// base64), opened with its pairing and replay checks, decoded and fed to the
// reassembler until the message is whole again. Bytes per second count the
// message's own bytes, once. The cipher alone is measured beside it.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Pairing/ChunkReassembler.hpp"
#include "KestrelProtocol/Pairing/RelayOpener.hpp"
#include "KestrelProtocol/Pairing/RelayPayload.hpp"
#include "KestrelProtocol/Pairing/RelaySealer.hpp"

namespace Kestrel::FrameChannelBenchmark {
namespace {

constexpr char pairID[] = "AAECAwQFBgcICQoLDA0ODw";

std::string messageOf(std::size_t size) {
  std::string message(size, '\0');
  for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<char>('a' + i % 26);
  return message;
}

void frameRoundTrip(benchmark::State& state) {
  const std::string message = messageOf(static_cast<std::size_t>(state.range(0)));
  const auto cipher = std::make_shared<ChaChaPolyFrameCipher>(std::string(32, 'k'));
  const RelayAADContext context = RelayAADContext::lan("session");
  const RelaySealer sealer{pairID, RelayDirection::deviceToMac, cipher, context};
  RelayOpener opener{pairID, RelayDirection::deviceToMac, cipher, 0, context};
  ChunkReassembler reassembler;
  std::int64_t counter = 0;
  for (auto _ : state) {
    std::string whole;
    for (const RelayPayload& payload : RelayPayload::split("9b2f0c1e-6a55-4d1c-8f00-2d7c3a4b5e6f", message,
                                                           RelayPayload::chunkSize)) {
      const WireMessage frame = sealer.seal(payload.encoded(), ++counter);
      RelayPayload received = RelayPayload::decode(opener.open(frame));
      if (auto* chunk = std::get_if<RelayPayload::Chunk>(&received.value)) {
        auto result = reassembler.receive(chunk->messageId, chunk->index, chunk->count, chunk->data);
        if (auto* complete = std::get_if<ChunkReassembler::Result::Complete>(&result.value)) {
          whole = std::move(complete->data);
        }
      } else {
        whole = std::move(std::get<RelayPayload::Message>(received.value).bytes);
      }
    }
    if (whole.size() != message.size()) state.SkipWithError("The message did not come back whole.");
    benchmark::DoNotOptimize(whole.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(frameRoundTrip)->Arg(1 << 10)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

void cipherSeal(benchmark::State& state) {
  const std::string message = messageOf(static_cast<std::size_t>(state.range(0)));
  const ChaChaPolyFrameCipher cipher(std::string(32, 'k'));
  const std::string nonce(12, 'n');
  for (auto _ : state) benchmark::DoNotOptimize(cipher.seal(message, nonce, "aad"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(cipherSeal)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::FrameChannelBenchmark

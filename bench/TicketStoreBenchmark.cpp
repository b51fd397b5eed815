// Saving a ticket with 30 frames of 200 KB and a 5 MB clip, and loading it
// with and without the recent cache (a hit shares the cached ticket).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "BenchTicket.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Base64.hpp"

namespace Kestrel::TicketStoreBenchmark {
namespace {

namespace fs = std::filesystem;

// Each of the 30 frames and the screenshot hold 200 KiB of one repeated byte as base64, 273,068
// characters (68,267 groups of four), and the clip holds 5 MiB as 6,990,508 characters, so the
// ticket carries about 15.5 MB of text before its 500 console lines.
Ticket heavyTicket() {
  Ticket t = bench::baseTicket();
  const std::string frameBytes(200 * 1024, '\x5a');
  for (int i = 0; i < 30; ++i) {
    t.attachments.frames.push_back(Frame{-3000 + i * 100, ImageData{"image/jpeg", 393, 852, Base64::encode(frameBytes)}});
  }
  t.attachments.screenshot = ImageData{"image/png", 393, 852, Base64::encode(frameBytes)};
  t.attachments.clip = VideoData{};
  t.attachments.clip->base64 = Base64::encode(std::string(5 * 1024 * 1024, '\x11'));
  for (int i = 0; i < 500; ++i) {
    t.console.push_back(LogLine{-5000 + i, LogLine::Level::info, "app", "Loaded item " + std::to_string(i)});
  }
  return t;
}

// Built once per process; the process id in the name keeps two benchmark processes running at once
// out of each other's folders.
fs::path benchRoot() {
  static const fs::path root = fs::temp_directory_path() / ("kestrel-bench-store-" + std::to_string(::getpid()));
  return root;
}

void BM_StoreSaveHeavyTicket(benchmark::State& state) {
  const Ticket ticket = heavyTicket();
  TicketStore store(benchRoot(), TicketRenderer::make("QUIBO", "quibo"));
  for (auto _ : state) benchmark::DoNotOptimize(store.save(ticket, true));
  fs::remove_all(benchRoot());
}

void BM_StoreLoadCached(benchmark::State& state) {
  TicketStore store(benchRoot(), TicketRenderer::make("QUIBO", "quibo"));
  store.save(heavyTicket(), true);
  // An untimed load comes first, so every timed load is a hit on the recent cache; the id must
  // name the ticket just saved.
  store.loadShared("20250304-050607-K7QZ");
  for (auto _ : state) benchmark::DoNotOptimize(store.loadShared("20250304-050607-K7QZ"));
  fs::remove_all(benchRoot());
}

void BM_StoreLoadUncached(benchmark::State& state) {
  TicketStore writer(benchRoot(), TicketRenderer::make("QUIBO", "quibo"));
  writer.save(heavyTicket(), true);
  for (auto _ : state) {
    // A new store per iteration carries no recent cache over from the last one, so each load goes
    // to disk, and the store's construction is timed with it.
    TicketStore fresh(benchRoot(), TicketRenderer::make("QUIBO", "quibo"));
    benchmark::DoNotOptimize(fresh.loadShared("20250304-050607-K7QZ"));
  }
  fs::remove_all(benchRoot());
}

BENCHMARK(BM_StoreSaveHeavyTicket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLoadCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreLoadUncached)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::TicketStoreBenchmark

// A 50,000-node snapshot: decoding, the outline agents read, search and hit
// testing (the walks the tools use, which point into the tree).

#include <benchmark/benchmark.h>

#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::UISnapshotBenchmark {
namespace {

// Screens of lists of rows: 50 sections of 1,000 rows with a label and a
// value each, under a few levels of containers.
UISnapshot makeSnapshot() {
  // The tree counts 1 root + 50 sections + 50 × 333 rows of three nodes (row, label, value) =
  // 50,001 nodes, with ids n0 through n50000 given in depth-first order.
  UISnapshot snap;
  snap.t = 0;
  snap.framework = "compose";
  snap.screen = Size{390, 844};
  snap.root.id = "n0";
  snap.root.type = "window";
  snap.root.frame = Rect{0, 0, 390, 844};
  int next = 1;
  for (int s = 0; s < 50; ++s) {
    UINode section;
    section.id = "n" + std::to_string(next++);
    section.type = "list";
    section.frame = Rect{0, 0, 390, 844};
    for (int r = 0; r < 333; ++r) {
      UINode row;
      row.id = "n" + std::to_string(next++);
      row.type = "cell";
      row.role = "Cell";
      // Frames repeat every 19 rows, from 0 to 836 points down, so rows within one section and the
      // same rows across all 50 sections overlap on screen.
      row.frame = Rect{0, 44.0 * (r % 19), 390, 44};
      UINode label;
      label.id = "n" + std::to_string(next++);
      label.type = "text";
      label.text = "Order #" + std::to_string(s * 1000 + r) + " — Espresso beans, 1 kg";
      label.frame = Rect{16, 44.0 * (r % 19) + 8, 260, 28};
      UINode value;
      value.id = "n" + std::to_string(next++);
      value.type = "text";
      value.text = "€" + std::to_string(12 + r % 30) + ".90";
      // Identifiers run from price_0 to price_332 in every section, so each repeats 50 times and
      // price_999 never occurs.
      value.identifier = "price_" + std::to_string(r);
      value.frame = Rect{300, 44.0 * (r % 19) + 8, 74, 28};
      row.children = {label, value};
      section.children.push_back(std::move(row));
    }
    snap.root.children.push_back(std::move(section));
  }
  return snap;
}

// The first call builds the tree; every later call, from any benchmark, returns the same object.
const UISnapshot& snapshot() {
  static const UISnapshot snap = makeSnapshot();
  return snap;
}

void BM_SnapshotDecode(benchmark::State& state) {
  const std::string text = KestrelJSON::encoder(false).encode(snapshot());
  const JSONDecoder decoder = KestrelJSON::decoder();
  for (auto _ : state) benchmark::DoNotOptimize(decoder.decode<UISnapshot>(text));
  // Throughput counts the JSON bytes decoded, the number of iterations times the encoded length.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["nodes"] = static_cast<double>(snapshot().nodeCount());
}

void BM_SnapshotOutline200(benchmark::State& state) {
  UISnapshot::OutlineOptions options;
  options.maxLines = 200;
  // By the depth-first ids, n5 is the second row of the first section and n9 the label of its
  // third row.
  options.highlight = {"n5", "n9"};
  for (auto _ : state) benchmark::DoNotOptimize(snapshot().outline(options));
}

void BM_SnapshotFindText(benchmark::State& state) {
  UISnapshot::Query query;
  query.text = "ESPRESSO BEANS";
  query.limit = 25;
  query.type = "text";
  query.identifier = "price_999";  // matches nothing: the whole tree is searched
  for (auto _ : state) benchmark::DoNotOptimize(snapshot().matches(query));
}

void BM_SnapshotHitTest(benchmark::State& state) {
  // The point lies in the value frame (x 300 to 374, y 96 to 124) of every row whose index mod 19
  // is 2, in all 50 sections.
  for (auto _ : state) benchmark::DoNotOptimize(snapshot().deepestAt(Point{320, 100}));
}

void BM_SnapshotEqualityAndHash(benchmark::State& state) {
  // The copy is made before timing; each iteration compares it with the shared snapshot, an equal
  // but separate tree, and then hashes it.
  const UISnapshot copy = snapshot();
  for (auto _ : state) {
    benchmark::DoNotOptimize(copy == snapshot());
    benchmark::DoNotOptimize(copy.hashValue());
  }
}

BENCHMARK(BM_SnapshotDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotOutline200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotFindText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotHitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotEqualityAndHash)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::UISnapshotBenchmark

// Decoding and encoding a heavy ticket (about 1 MB of JSON).

#include <benchmark/benchmark.h>

#include "BenchTicket.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::JSONBenchmark {
namespace {

// Builds one large ticket with many marks, targets, frames, events, log lines and network
// requests, then measures how fast it is decoded, encoded, compared and hashed. The compact and
// pretty JSON texts are each encoded once, on their first call, and kept in function-local statics
// that the benchmarks share. The decode benchmarks parse those cached texts. The encode benchmarks
// build a fresh document and re-encode it on every iteration. Throughput is always counted in
// bytes of the matching JSON text, including for equality and hashing.
Ticket makeDocument() {
  Ticket doc = bench::baseTicket();
  doc.device.darkMode = true;
  doc.device.locale = "en_US";
  for (int i = 0; i < 4; ++i) {
    std::vector<Point> points;
    // Each mark gets 40 points, stepping 1.25 in x and 0.75 in y; for example, p = 39 gives
    // (149.25, 229.5).
    for (int p = 0; p < 40; ++p) points.push_back(Point{100.5 + p * 1.25, 200.25 + p * 0.75});
    doc.marks.push_back(Mark::make(points, std::nullopt, i, "This button does nothing/at all", -120 * i));
  }
  for (int i = 0; i < 30; ++i) {
    // Confidence falls by 0.01 per target, from 0.9 at i = 0 down to 0.61 at i = 29.
    doc.targets.push_back(Target{i, 0.9 - i * 0.01, Target::Kind::swiftui, "Button", "Pay now", "pay_button",
                                 Rect{20, 700, 353, 44}, {"VStack", "CheckoutView", "NavigationStack"},
                                 SourceLocation{"Shop/Checkout/CheckoutView.swift", 120 + i, 12},
                                 {SourceLocation{"Shop/Checkout/CheckoutView.swift", 88, std::nullopt}},
                                 std::nullopt, std::nullopt});
  }
  for (int i = 0; i < 60; ++i) {
    // Frame times step by 50, from -3000 up to -50 at i = 59, and each frame carries 64 'A'
    // characters as its image data.
    doc.attachments.frames.push_back(Frame{-3000 + i * 50, ImageData{"image/jpeg", 393, 852, std::string(64, 'A')}});
  }
  for (int i = 0; i < 1500; ++i) {
    // Kinds cycle through the first 12 values, and only every third event (i = 0, 3, 6, …) has its
    // optional "n" + i field, so both present and absent optionals are encoded.
    doc.timeline.push_back(Event{-30000 + i * 20, static_cast<Event::Kind>(i % 12),
                                 "Tapped \"Pay now\" in CheckoutView", i % 3 == 0 ? std::optional<std::string>("n" + std::to_string(i)) : std::nullopt});
  }
  for (int i = 0; i < 4000; ++i) {
    // Levels cycle through six values, and times step by 10, from -30000 up to 9990 at i = 3999.
    doc.console.push_back(LogLine{-30000 + i * 10, static_cast<LogLine::Level>(i % 6), "com.example.shop.network",
                                  "Request to https://api.example.com/v2/cart/items finished in 231 ms (cache miss)"});
  }
  for (int i = 0; i < 400; ++i) {
    NetworkRequest r;
    r.id = "req-" + std::to_string(i);
    r.t = -20000 + i * 40;
    r.method = i % 4 == 0 ? "POST" : "GET";
    r.url = "https://api.example.com/v2/cart/items?page=" + std::to_string(i) + "&limit=50";
    // Every 17th request (i = 0, 17, 34, …) gets status 500, and every fourth request is a POST.
    r.status = i % 17 == 0 ? 500 : 200;
    // Durations cycle from 120 to 209.
    r.durationMs = 120 + i % 90;
    r.requestHeaders = {{"Accept", "application/json"}, {"User-Agent", "Shop/2.4.1 (iPhone; iOS 17.4.1)"},
                        {"X-Request-ID", "8f14e45fceea167a5a36dedd4bea2543"}};
    r.responseHeaders = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-cache"}};
    r.responseBody = R"({"items":[{"id":1,"name":"Coffee","price":4.5},{"id":2,"name":"Tea","price":3.25}],"total":7.75})";
    r.mimeType = "application/json";
    doc.network.push_back(r);
  }
  doc.health = Health{312.5, 41.2, {Hitch{-400, 250}, Hitch{-90, 120}}, std::nullopt};
  doc.enrichment = Enrichment{"/Users/me/Shop", GitInfo{"main", "abc1234 Fix cart totals", {"Shop/Cart.swift"}},
                              CodeContext{"Shop/Checkout/CheckoutView.swift", 115, std::vector<std::string>(11, "    Button(\"Pay now\") { pay() }"), 120},
                              {ScoredLocation{"Shop/Checkout/CheckoutView.swift", 120, 0.93, "label"}}, std::nullopt,
                              std::nullopt};
  return doc;
}

const std::string& compactText() {
  // Function-local static, so the encoding runs once, on first use, and the benchmarks that size
  // their throughput by this text do not re-encode it.
  static const std::string text = KestrelJSON::encoder(false).encode(makeDocument());
  return text;
}

const std::string& prettyText() {
  static const std::string text = KestrelJSON::encoder(true).encode(makeDocument());
  return text;
}

void BM_DecodeCompact(benchmark::State& state) {
  const std::string& text = compactText();
  const JSONDecoder decoder = KestrelJSON::decoder();
  // DoNotOptimize keeps the decoded ticket alive so the compiler cannot drop the call; each
  // iteration counts the whole input text as processed.
  for (auto _ : state) benchmark::DoNotOptimize(decoder.decode<Ticket>(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_DecodePretty(benchmark::State& state) {
  const std::string& text = prettyText();
  const JSONDecoder decoder = KestrelJSON::decoder();
  for (auto _ : state) benchmark::DoNotOptimize(decoder.decode<Ticket>(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_EncodeCompact(benchmark::State& state) {
  const Ticket doc = makeDocument();
  const JSONEncoder encoder = KestrelJSON::encoder(false);
  for (auto _ : state) benchmark::DoNotOptimize(encoder.encode(doc));
  // Throughput is counted against compactText(), which is encoded with the same setting from a
  // document built the same way.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * compactText().size()));
}

void BM_EncodePretty(benchmark::State& state) {
  const Ticket doc = makeDocument();
  const JSONEncoder encoder = KestrelJSON::encoder(true);
  for (auto _ : state) benchmark::DoNotOptimize(encoder.encode(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * prettyText().size()));
}

void BM_EqualityAndHash(benchmark::State& state) {
  const Ticket a = makeDocument();
  // Built separately, so the comparison runs over two distinct objects whose contents are equal.
  const Ticket b = makeDocument();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a == b);
    benchmark::DoNotOptimize(a.hashValue());
  }
  // Throughput here is sized by the compact JSON length, which serves as the measure of the
  // document's size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * compactText().size()));
}

BENCHMARK(BM_DecodeCompact);
BENCHMARK(BM_DecodePretty);
BENCHMARK(BM_EncodeCompact);
BENCHMARK(BM_EncodePretty);
BENCHMARK(BM_EqualityAndHash);

}  // namespace
}  // namespace Kestrel::JSONBenchmark

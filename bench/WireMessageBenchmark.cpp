// A ticket message as a helper sends it: a 5,000-node UI snapshot and 10,000
// console lines (about 2.2 MB of JSON). Decoding goes from the bytes to a
// WireMessage, encoding from the message to compact bytes; both report
// bytes of JSON per second.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchTicket.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel::WireMessageBenchmark {
namespace {

// 50 rows of 33 cells with a label and a value each, under a window and
// its lists: 5,000 nodes with the root.
UINode makeTree() {
  UINode root;
  root.id = "n0";
  root.type = "window";
  root.frame = Rect{0, 0, 393, 852};
  int next = 1;
  for (int s = 0; s < 50; ++s) {
    UINode list;
    list.id = "n" + std::to_string(next++);
    list.type = "list";
    list.frame = Rect{0, 0, 393, 852};
    for (int r = 0; r < 33; ++r) {
      UINode cell;
      cell.id = "n" + std::to_string(next++);
      cell.type = "cell";
      cell.role = "Cell";
      cell.frame = Rect{0, 44.0 * (r % 19), 393, 44};
      UINode label;
      label.id = "n" + std::to_string(next++);
      label.type = "text";
      label.text = "Order #" + std::to_string(s * 100 + r) + " — Espresso beans, 1 kg";
      label.frame = Rect{16, 44.0 * (r % 19) + 8, 260, 28};
      UINode value;
      value.id = "n" + std::to_string(next++);
      value.type = "text";
      value.text = "€" + std::to_string(12 + r % 30) + ".90";
      value.identifier = "price_" + std::to_string(r);
      value.frame = Rect{300, 44.0 * (r % 19) + 8, 74, 28};
      cell.children = {label, value};
      list.children.push_back(std::move(cell));
    }
    root.children.push_back(std::move(list));
  }
  while (next < 5000) {
    UINode spacer;
    spacer.id = "n" + std::to_string(next++);
    spacer.type = "container";
    spacer.visible = false;
    root.children.push_back(std::move(spacer));
  }
  return root;
}

WireMessage makeMessage() {
  Ticket ticket = bench::baseTicket();
  ticket.uiSnapshots.push_back(UISnapshot{-40, "swiftui", Size{393, 852}, makeTree()});
  for (int i = 0; i < 10000; ++i) {
    ticket.console.push_back(LogLine{-30000 + i * 3, static_cast<LogLine::Level>(i % 6), "com.example.shop.network",
                                     "Request to https://api.example.com/v2/cart/items finished in 231 ms"});
  }
  return WireMessage{WireMessage::Ticket{std::move(ticket)}};
}

const WireMessage& message() {
  static const WireMessage value = makeMessage();
  return value;
}

const std::string& messageText() {
  static const std::string text = KestrelJSON::encode(message());
  return text;
}

void BM_WireTicketDecode(benchmark::State& state) {
  const std::string& text = messageText();
  for (auto _ : state) benchmark::DoNotOptimize(KestrelJSON::decode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_WireTicketEncode(benchmark::State& state) {
  const WireMessage& value = message();
  const std::size_t size = messageText().size();
  for (auto _ : state) benchmark::DoNotOptimize(KestrelJSON::encode(value));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_WireTicketDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WireTicketEncode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::WireMessageBenchmark

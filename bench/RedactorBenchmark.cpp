// Redacting a heavy ticket before it is saved (10,000 console lines, 1,000
// requests with headers and bodies, a 10,000-node UI tree), and console
// lines alone. Bytes are those of the texts the redactor reads; "passRate"
// is the share of those texts the prefilter sends on to the scrubber.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KestrelCore/Redactor/Redactor.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::RedactorBenchmark {
namespace {

std::string pad(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0, '0') + s;
}

// Console output of a shopping app: mostly plain progress lines, some with
// key-value pairs, URLs and numbers, a few with secrets.
std::string consoleLine(int i) {
  switch (i % 16) {
    case 0:
      return "GET https://api.shop.example.com/v2/products?page=" + std::to_string(i % 40) + "&limit=20 -> 200 in " +
             std::to_string(40 + i % 300) + " ms";
    case 1:
      return "User tapped Continue on CheckoutView";
    case 2:
      return "Rendering the product grid took " + std::to_string(i % 17) + ".4 ms";
    case 3:
      return "Loaded " + std::to_string(i % 50) + " items from the local cache";
    case 4:
      return "[Analytics] screen_view name=ProductDetail id=" + std::to_string(i);
    case 5:
      return "Image download finished for product thumbnail";
    case 6:
      return "Cart badge updated";
    case 7:
      return "Warning: layout constraint ambiguity in ProductCell";
    case 8:
      return "Refreshing session, token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N";
    case 9:
      return "Order " + pad(i, 12) + " placed by customer" + std::to_string(i) + "@example.com";
    case 10:
      return "View did appear: ProductListViewController";
    case 11:
      return "Fetching recommendations for the home screen";
    case 12:
      return "Scrolled the product list to row " + std::to_string(i % 200);
    case 13:
      return "Keyboard will show; adjusting insets";
    case 14:
      return "Core Data save completed without changes";
    default:
      return "Push notification permission was already granted";
  }
}

NetworkRequest networkRequest(int i) {
  NetworkRequest r;
  r.id = "r" + std::to_string(i);
  r.t = i * 37;
  r.method = i % 4 == 0 ? "POST" : "GET";
  r.url = "https://api.shop.example.com/v2/products/" + std::to_string(1000 + i) + "?include=reviews&currency=EUR" +
          (i % 10 == 0 ? "&access_token=abc" + std::to_string(i) : "");
  r.status = i % 25 == 0 ? 500 : 200;
  r.durationMs = 40 + i % 300;
  r.requestHeaders = {{"Accept", "application/json"},
                      {"Accept-Language", "en-GB"},
                      {"Authorization", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl"},
                      {"User-Agent", "Shop/4.2 (iPhone; iOS 17.5)"},
                      {"X-Request-Id", "req-" + pad(i, 8)},
                      {"Cookie", "sid=" + std::to_string(i)}};
  if (r.method == "POST") {
    r.requestBody = R"({"productId":)" + std::to_string(1000 + i) +
                    R"(,"quantity":2,"note":"Leave at the door","email":"buyer@example.com"})";
  }
  r.responseHeaders = {{"Content-Type", "application/json; charset=utf-8"},
                       {"Cache-Control", "max-age=60"},
                       {"Set-Cookie", "sid=" + std::to_string(i) + "; HttpOnly"},
                       {"X-Trace", "trace-" + std::to_string(i)}};
  std::string body = R"({"id":)" + std::to_string(1000 + i) + R"(,"name":"Espresso beans","reviews":[)";
  for (int k = 0; k < 12; ++k) {
    if (k > 0) body += ',';
    body += R"({"author":"Customer )" + std::to_string(k) + R"(","rating":)" + std::to_string(1 + k % 5) +
            R"(,"text":"Rich and smooth, would buy again. Arrived well packed and on time."})";
  }
  body += "]}";
  r.responseBody = body;
  r.mimeType = "application/json";
  if (r.status == 500) r.error = "The server returned an internal error";
  return r;
}

// 50 screens of 66 rows, each row a cell with a title and a price, plus a
// secure field and a few props: 10,000 nodes in all.
UISnapshot uiSnapshot() {
  UISnapshot snap;
  snap.framework = "uikit";
  snap.screen = Size{390, 844};
  snap.root.id = "n0";
  snap.root.type = "UIWindow";
  int next = 1;
  for (int s = 0; s < 50 && next < 10000; ++s) {
    UINode section;
    section.id = "n" + std::to_string(next++);
    section.type = "UITableView";
    section.identifier = "productList";
    for (int r = 0; r < 66 && next + 3 <= 10000; ++r) {
      UINode row;
      row.id = "n" + std::to_string(next++);
      row.type = "UITableViewCell";
      row.role = "cell";
      row.props = {{"reuseIdentifier", "ProductCell"}, {"selectionStyle", "default"}};
      UINode title;
      title.id = "n" + std::to_string(next++);
      title.type = "UILabel";
      title.text = "Espresso beans, dark roast " + std::to_string(r % 9) + " kg";
      title.label = title.text;
      UINode price;
      price.id = "n" + std::to_string(next++);
      price.type = "UILabel";
      price.text = "\u20AC" + std::to_string(12 + r % 30) + ".90";
      price.identifier = "price";
      row.children = {std::move(title), std::move(price)};
      section.children.push_back(std::move(row));
    }
    snap.root.children.push_back(std::move(section));
  }
  UINode password;
  password.id = "n" + std::to_string(next++);
  password.type = "UISecureTextField";
  password.text = "hunter2";
  password.props = {{"secure", "true"}, {"sessionToken", "abc"}};
  snap.root.children.push_back(std::move(password));
  return snap;
}

Ticket heavyTicket() {
  Ticket ticket;
  ticket.id = "20240611-101010-ABCD";
  ticket.note.text = "Checkout spins forever after I change the delivery address";
  ticket.screen = ScreenInfo{"Checkout", "/checkout?step=address", std::nullopt, std::nullopt, std::nullopt};
  for (int i = 0; i < 10000; ++i) {
    ticket.console.push_back(LogLine{i, LogLine::Level::info, "app", consoleLine(i)});
    if (i % 50 == 0) ticket.timeline.push_back(Event{i, Event::Kind::log, consoleLine(i), std::nullopt});
  }
  for (int i = 0; i < 1000; ++i) ticket.network.push_back(networkRequest(i));
  ticket.state = {{"cartCount", "2"}, {"authToken", "abc"}, {"locale", "en_GB"}};
  ticket.uiSnapshots = {uiSnapshot()};
  return ticket;
}

// The texts of the ticket the redactor reads, to count bytes and the
// prefilter's pass rate.
struct TextCount {
  std::size_t texts = 0;
  std::size_t passed = 0;
  std::size_t bytes = 0;

  void add(const std::string& text) {
    ++texts;
    bytes += text.size();
    if (!text.empty() && Redactor::mightContainSecret(text)) ++passed;
  }
  void add(const std::optional<std::string>& text) {
    if (text) add(*text);
  }
  void add(const TextMap& map) {
    for (const auto& entry : map) add(entry.second);
  }
};

TextCount countTexts(const Ticket& ticket) {
  TextCount count;
  count.add(ticket.note.text);
  for (const Event& event : ticket.timeline) count.add(event.summary);
  for (const LogLine& line : ticket.console) count.add(line.message);
  for (const NetworkRequest& r : ticket.network) {
    count.add(r.url);
    count.add(r.requestHeaders);
    count.add(r.responseHeaders);
    count.add(r.requestBody);
    count.add(r.responseBody);
    count.add(r.error);
  }
  count.add(ticket.state);
  for (const UISnapshot& snapshot : ticket.uiSnapshots) {
    for (const UISnapshot::FlatEntry& entry : snapshot.flatten()) {
      count.add(entry.node->text);
      count.add(entry.node->value);
      count.add(entry.node->label);
      count.add(entry.node->identifier);
      count.add(entry.node->props);
    }
  }
  return count;
}

const Ticket& ticket() {
  static const Ticket value = heavyTicket();
  return value;
}

void BM_RedactTicket(benchmark::State& state) {
  const Redactor redactor;
  for (auto _ : state) benchmark::DoNotOptimize(redactor.redact(ticket()));
  const TextCount count = countTexts(ticket());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count.bytes));
  state.counters["texts"] = static_cast<double>(count.texts);
  state.counters["passRate"] = static_cast<double>(count.passed) / static_cast<double>(count.texts);
}
BENCHMARK(BM_RedactTicket)->Unit(benchmark::kMillisecond);

// The copy alone, to tell it apart from the redaction.
void BM_RedactTicketCopyOnly(benchmark::State& state) {
  for (auto _ : state) {
    Ticket copy = ticket();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_RedactTicketCopyOnly)->Unit(benchmark::kMillisecond);

void BM_RedactLogLines(benchmark::State& state) {
  const Redactor redactor;
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  std::size_t passed = 0;
  for (int i = 0; i < 10000; ++i) {
    lines.push_back(consoleLine(i));
    bytes += lines.back().size();
    if (Redactor::mightContainSecret(lines.back())) ++passed;
  }
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(redactor.redact(line));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["passRate"] = static_cast<double>(passed) / static_cast<double>(lines.size());
}
BENCHMARK(BM_RedactLogLines)->Unit(benchmark::kMillisecond);

// Plain progress lines that hold nothing to redact: the prefilter alone.
void BM_RedactPlainLogLines(benchmark::State& state) {
  const Redactor redactor;
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string line = consoleLine(i);
    if (Redactor::mightContainSecret(line)) continue;
    bytes += line.size();
    lines.push_back(std::move(line));
  }
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(redactor.redact(line));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_RedactPlainLogLines)->Unit(benchmark::kMillisecond);

// The worst run of about 200,000 bytes for the patterns a search from every
// place would read to the end from each: key characters before a key word,
// local parts without a domain, token beginnings, digits for cards and
// phones, and a value that runs on to a quote its backslashes may escape.
void BM_RedactWorstRun(benchmark::State& state) {
  using TestSupport::longRun;
  const std::string runs[] = {longRun("a-", "", "token=1"), longRun("0123456789abcdef", "", "@example"),
                              longRun("eyJ-"),             longRun(" ", "Bearer"),
                              longRun("sk-"),              longRun("1 "),
                              longRun("a@"),               longRun("\u017Fecret"),
                              longRun("a\\", "token=", "\"")};
  const std::string& text = runs[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(Redactor::scrub(text, Redactor::Options{}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(text.substr(0, 10));
}
BENCHMARK(BM_RedactWorstRun)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::RedactorBenchmark

// DeviceTicketPolicy::sanitize on a ticket from a phone that fills every
// limit: each list at its cap and each text at its field's length, in plain
// ASCII with line breaks in the multi-line fields (about 84 million
// characters, most of them in 1,000 request and response bodies). Only the
// call is timed; the copy it consumes is made with the clock paused. A
// second case puts one accented letter in every text, which sends each
// through the Unicode path.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchTicket.hpp"
#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"

namespace Kestrel::DeviceTicketSanitizeBenchmark {
namespace {

namespace P = DeviceTicketPolicy;

// `count` characters of log-like text; line breaks every 80 when
// `multiline`, and an "é" in front when `accented` (still `count`
// characters).
std::string textOf(std::size_t count, bool multiline, bool accented) {
  std::string out;
  out.reserve(count + 1);
  if (accented && count > 0) out += "\u00e9";
  const std::size_t start = accented && count > 0 ? 1 : 0;
  for (std::size_t i = start; i < count; ++i) {
    out.push_back(multiline && i % 80 == 79 ? '\n' : static_cast<char>('a' + i % 26));
  }
  return out;
}

Ticket ticketAtEveryLimit(bool accented, std::size_t& characters) {
  characters = 0;
  const auto text = [&](std::size_t count, bool multiline) {
    characters += count;
    return textOf(count, multiline, accented);
  };
  Ticket t = bench::baseTicket();
  t.note.text = text(P::maxNoteChars, true);
  for (std::size_t i = 0; i < P::maxMarks; ++i) {
    t.marks.push_back(Mark::make({Point{1, 2}}, std::nullopt, std::nullopt, text(P::maxMarkNoteChars, true)));
  }
  for (std::size_t i = 0; i < P::maxTargets; ++i) {
    Target target;
    target.label = text(P::maxLabelChars, false);
    target.typeName = text(P::maxTypeNameChars, false);
    for (std::size_t a = 0; a < P::maxAncestors; ++a) target.ancestors.push_back(text(P::maxAncestorChars, false));
    t.targets.push_back(std::move(target));
  }
  for (std::size_t i = 0; i < P::maxConsole; ++i) {
    t.console.push_back(LogLine{static_cast<std::int64_t>(i), LogLine::Level::info, "app", text(P::maxLineChars, true)});
  }
  for (std::size_t i = 0; i < P::maxTimeline; ++i) {
    t.timeline.push_back(
        Event{static_cast<std::int64_t>(i), Event::Kind::log, text(P::maxSummaryChars, false), text(P::maxLineChars, true)});
  }
  for (std::size_t i = 0; i < P::maxNetwork; ++i) {
    NetworkRequest request;
    request.url = text(P::maxLineChars, false);
    request.method = text(P::maxMethodChars, false);
    request.requestBody = text(P::maxBodyChars, true);
    request.responseBody = text(P::maxBodyChars, true);
    request.error = text(P::maxErrorChars, true);
    t.network.push_back(std::move(request));
  }
  for (std::size_t i = 0; i < P::maxState; ++i) t.state["key" + std::to_string(1000 + i)] = text(P::maxStateValueChars, true);
  t.viewTree = text(P::maxViewTreeChars, true);
  t.health = Health{};
  t.health->crash = CrashInfo{"NSException", text(P::maxLineChars, true), {}};
  return t;
}

void sanitizeAtEveryLimit(benchmark::State& state) {
  std::size_t characters = 0;
  const Ticket ticket = ticketAtEveryLimit(state.range(0) != 0, characters);
  const Date now = Date::now();
  for (auto _ : state) {
    state.PauseTiming();
    Ticket copy = ticket;
    state.ResumeTiming();
    Ticket out = P::sanitize(std::move(copy), now);
    benchmark::DoNotOptimize(out.network.data());
    state.PauseTiming();
    out = Ticket{};
    state.ResumeTiming();
  }
  state.counters["characters"] = static_cast<double>(characters);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * characters));
}
BENCHMARK(sanitizeAtEveryLimit)->ArgName("accented")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::DeviceTicketSanitizeBenchmark

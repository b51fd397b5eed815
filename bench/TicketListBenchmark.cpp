// The desktop ticket list over generated tickets folders of 1,000 and 10,000
// tickets: a cold refresh (no cache: every ticket.json read and decoded
// through the light view on the parallel loop), a warm one (nothing changed:
// one stat of each ticket.json and a look for each done.json, no ticket.json
// read) and one with a single ticket changed, beside their floor: the file
// reads and writes those refreshes cannot do without (list the folder, read
// the cache file, stamp each ticket.json, look for each done.json and read
// it when present, and for one change also read that ticket.json and write
// the cache file), timed in the same run on the same parallel loop. Each
// ticket is of typical size
// (60 console lines, 12 requests, two marks and targets, a small UI tree);
// one in a hundred also holds a UI snapshot of about 1 MB, which the light
// view checks for well-formedness but never builds. Then a three-term search
// and the day groups over 10,000 rows. The folders are written once per run
// under the temporary folder and removed at exit.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "BenchTicket.hpp"
#include "KestrelCore/TicketStore/TicketDays.hpp"
#include "KestrelCore/TicketStore/TicketIndexerList.hpp"
#include "KestrelCore/TicketStore/TicketSearch.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/ParallelLoop.hpp"

namespace Kestrel::TicketListBenchmark {
namespace {

namespace fs = std::filesystem;

UINode bigTree() {
  UINode root;
  root.role = "window";
  for (int i = 0; i < 2600; ++i) {
    UINode child;
    child.role = "button";
    child.label = "Item number " + std::to_string(i) + " in the long product list";
    child.identifier = "product-cell-" + std::to_string(i);
    child.frame = Rect{0, static_cast<double>(i) * 44, 393, 44};
    child.props["testID"] = "cell" + std::to_string(i);
    root.children.push_back(std::move(child));
  }
  return root;
}

std::string ticketJSON(int index, const std::string& id) {
  static const UINode big = bigTree();
  Ticket t = bench::baseTicket();
  t.id = id;
  t.createdAt = Date::fromSecondsSince1970(1741064767.0 - index * 3600.0);
  t.note = Note{"Checkout button " + std::to_string(index) + " does nothing after the coupon", Note::Source::typed, {}};
  t.marks = {Mark::make({Point{1, 2}, Point{30, 40}}, std::nullopt, std::nullopt, "Button overlaps"),
             Mark::make({Point{5, 5}}, std::nullopt, std::nullopt, "Wrong colour")};
  for (int k = 0; k < 2; ++k) {
    Target target;
    target.rank = k + 1;
    target.source = SourceLocation{"src/screens/Checkout" + std::to_string(k) + ".tsx", 40 + k, std::nullopt};
    t.targets.push_back(target);
  }
  for (int k = 0; k < 60; ++k) {
    t.console.push_back(LogLine{-5000 + k, k % 7 == 0 ? LogLine::Level::warning : LogLine::Level::info, "app",
                                "Loaded item " + std::to_string(k) + " of the catalogue page"});
  }
  for (int k = 0; k < 12; ++k) {
    NetworkRequest request;
    request.id = std::to_string(k);
    request.method = "GET";
    request.url = "https://api.example.com/v1/products/" + std::to_string(k);
    request.status = k == 3 ? 500 : 200;
    request.responseHeaders["content-type"] = "application/json";
    request.responseBody = R"({"items":[1,2,3],"next":null})";
    t.network.push_back(std::move(request));
  }
  UISnapshot snapshot;
  snapshot.framework = "react-native";
  snapshot.root.role = "window";
  for (int k = 0; k < 20; ++k) {
    UINode child;
    child.role = "text";
    child.label = "Row " + std::to_string(k);
    snapshot.root.children.push_back(child);
  }
  t.uiSnapshots.push_back(snapshot);
  if (index % 100 == 0) {
    UISnapshot heavy;
    heavy.framework = "uikit";
    heavy.root = big;
    t.uiSnapshots.push_back(std::move(heavy));
  }
  t.enrichment = Enrichment{};
  t.enrichment->projectRoot = "/Users/dev/shop";
  if (index % 3 == 0) t.enrichment->deliveredTo = "Claude Code";
  return KestrelJSON::encoder(true).encode(t);
}

std::string benchID(int index) {
  char id[32];
  const int day = 28 - index % 28, hour = index / 28 % 24, second = index / (28 * 24);
  std::snprintf(id, sizeof id, "202501%02d-%02d00%02d-%04d", day, hour, second % 60, index % 10000);
  return id;
}

// One generated folder per size, written on first use.
struct Folder {
  fs::path root;
  fs::path cache;
  std::size_t bytes = 0;
};

const Folder& folder(int count) {
  static std::map<int, Folder> made;
  static const fs::path base = fs::temp_directory_path() / ("kestrel-bench-list-" + std::to_string(::getpid()));
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(base, ignored);
    }
  } cleanup;
  auto found = made.find(count);
  if (found != made.end()) return found->second;
  Folder f{base / std::to_string(count) / "tickets", base / std::to_string(count) / "cache" / "list.json", 0};
  for (int i = 0; i < count; ++i) {
    const std::string id = benchID(i);
    fs::create_directories(f.root / id);
    const std::string json = ticketJSON(i, id);
    f.bytes += json.size();
    Files::writeAtomically(f.root / id / "ticket.json", json);
    if (i % 4 == 0) Files::writeAtomically(f.root / id / "done.json", R"({"done":true,"at":"2025-03-04T05:06:07Z"})");
  }
  return made.emplace(count, std::move(f)).first->second;
}

void BM_TicketListRefreshCold(benchmark::State& state) {
  const Folder& f = folder(static_cast<int>(state.range(0)));
  const TicketIndexer::List list(f.root, f.cache);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(f.cache);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.refresh(256));
  }
  state.counters["ticketBytesMB"] = static_cast<double>(f.bytes) / 1e6;
  state.counters["ticketJSONReads"] = static_cast<double>(state.range(0));
}

void BM_TicketListRefreshWarm(benchmark::State& state) {
  const Folder& f = folder(static_cast<int>(state.range(0)));
  const TicketIndexer::List list(f.root, f.cache);
  list.refresh(256);
  for (auto _ : state) benchmark::DoNotOptimize(list.refresh(256));
  state.counters["ticketJSONReads"] = 0;
}

void BM_TicketListRefreshOneChanged(benchmark::State& state) {
  const Folder& f = folder(static_cast<int>(state.range(0)));
  const TicketIndexer::List list(f.root, f.cache);
  list.refresh(256);
  const fs::path changed = f.root / benchID(5) / "ticket.json";
  std::int64_t tick = 1'600'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    const timespec times[2] = {{tick, 0}, {tick, 0}};
    ::utimensat(AT_FDCWD, changed.c_str(), times, 0);
    ++tick;
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.refresh(256));
  }
  state.counters["ticketJSONReads"] = 1;
}

// "name/file" in `path`, made without allocating (bench ids are short).
const char* pathIn(char (&path)[64], const std::string& name, std::string_view file) {
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '/';
  std::memcpy(path + name.size() + 1, file.data(), file.size());
  path[name.size() + 1 + file.size()] = '\0';
  return path;
}

// The floor of a refresh: its file system work alone, with nothing decoded
// or encoded.
void fileWorkOfARefresh(const Folder& f, bool oneChanged) {
  const auto names = TicketIndexer::ticketNames(f.root);
  benchmark::DoNotOptimize(Files::readRegular(f.cache, std::size_t{1} << 30, false));
  const int root = ::open(f.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ParallelLoop::run(names->size(), [&](std::size_t i) {
    struct stat info {};
    char path[64];
    ::fstatat(root, pathIn(path, (*names)[i], "ticket.json"), &info, 0);
  });
  ParallelLoop::run(names->size(), [&](std::size_t i) {
    char path[64];
    const int done = ::openat(root, pathIn(path, (*names)[i], "done.json"), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (done < 0) return;
    struct stat info {};
    char bytes[256];
    ::fstat(done, &info);
    benchmark::DoNotOptimize(::read(done, bytes, sizeof bytes));
    ::close(done);
  });
  if (oneChanged) {
    benchmark::DoNotOptimize(Files::readRegular(f.root / benchID(5) / "ticket.json", std::size_t{1} << 30, false));
  }
  ::close(root);
}

void BM_TicketListRefreshFloor(benchmark::State& state) {
  const Folder& f = folder(static_cast<int>(state.range(0)));
  const TicketIndexer::List list(f.root, f.cache);
  list.refresh(256);
  for (auto _ : state) fileWorkOfARefresh(f, false);
}

void BM_TicketListRefreshOneChangedFloor(benchmark::State& state) {
  const Folder& f = folder(static_cast<int>(state.range(0)));
  const TicketIndexer::List list(f.root, f.cache);
  list.refresh(256);
  const std::string bytes = Files::read(f.cache);
  for (auto _ : state) {
    fileWorkOfARefresh(f, true);
    Files::writeAtomically(f.cache, bytes);
  }
}

const std::vector<TicketEntry>& tenThousandRows() {
  static const std::vector<TicketEntry> rows = [] {
    const Folder& f = folder(10000);
    return TicketIndexer::List(f.root, f.cache).refresh(256);
  }();
  return rows;
}

void BM_TicketSearchThreeTerms(benchmark::State& state) {
  const auto& rows = tenThousandRows();
  std::size_t kept = 0;
  for (auto _ : state) {
    const auto found = TicketSearch::apply(rows, "checkout COUPON tsx", TicketFilter{TicketFilter::Case::notFixed});
    kept = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["kept"] = static_cast<double>(kept);
}

void BM_TicketDayGroups(benchmark::State& state) {
  const auto& rows = tenThousandRows();
  const TicketCalendar calendar = TicketCalendar::make("America/New_York", "en_US");
  const Date now = Date::fromSecondsSince1970(1741064767);
  std::size_t groups = 0;
  for (auto _ : state) {
    const auto found = TicketDays::groups(rows, now, calendar);
    groups = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["groups"] = static_cast<double>(groups);
}

BENCHMARK(BM_TicketListRefreshCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TicketListRefreshWarm)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicketListRefreshOneChanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicketListRefreshFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicketListRefreshOneChangedFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicketSearchThreeTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicketDayGroups)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::TicketListBenchmark

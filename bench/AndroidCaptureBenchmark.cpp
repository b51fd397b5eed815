// Reading what adb hands back from an Android phone.
//
// AndroidCapture/Dump: a uiautomator dump of 20,000 nodes (about 5 MB: a
// list of rows of a title, a price and an icon, each node with most of the
// dumper's attributes) read the three ways a capture reads it: the layout's nodes
// with `parse`, the targets of a circle over one row with `targets`, and the
// whole UI tree with `snapshot`. One iteration does all three; the time is
// the wall time of one iteration. The Parse, Targets and Snapshot variants
// time each step alone.
//
// AndroidCapture/UnclosedTag: one 1 MB tag whose quote never closes, made of
// "<node " starts and runs of lower-case letters (what makes a backtracking
// pattern engine take quadratic time) with no ">" after it, through `parse`
// and `parseTree`.
//
// AndroidCapture/Logcat: 100,000 threadtime log lines (about 8 MB) of two
// processes, one line in ten continuing a crash's stack trace, dated in a
// zone with daylight saving time, keeping the last 2000.

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/Snapshots/AndroidLayout.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"

namespace Kestrel::AndroidCaptureBenchmark {
namespace {

// The attributes the dumper writes for every node but "index",
// "focusable", "long-clickable", "selected" and "scrollable", which keeps the
// dump near 5 MB.
std::string attributes(int index, std::string_view className, std::string_view text, std::string_view bounds,
                       bool clickable) {
  return "text=\"" + std::string(text) + "\" resource-id=\"com.shop:id/item_" + std::to_string(index % 50) +
         "\" class=\"" + std::string(className) +
         "\" package=\"com.shop\" content-desc=\"\" checkable=\"false\" checked=\"false\" clickable=\"" +
         (clickable ? "true" : "false") +
         "\" enabled=\"true\" focused=\"false\" password=\"false\" visible-to-user=\"true\" bounds=\"" +
         std::string(bounds) + "\"";
}

// 20,000 nodes: a frame, a list, and 4,999 rows of a layout with a title, a
// price and an icon.
std::string makeDump() {
  std::string dump = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">";
  dump += "<node " + attributes(0, "android.widget.FrameLayout", "", "[0,0][1080,2400]", false) + ">";
  dump += "<node " + attributes(0, "androidx.recyclerview.widget.RecyclerView", "", "[0,63][1080,2337]", false) + ">";
  for (int row = 0; row < 4999; ++row) {
    const int top = 63 + (row % 10) * 220;
    const auto box = [&](int left, int right, int from, int to) {
      return "[" + std::to_string(left) + "," + std::to_string(top + from) + "][" + std::to_string(right) + "," +
             std::to_string(top + to) + "]";
    };
    dump += "<node " + attributes(row, "android.widget.LinearLayout", "", box(0, 1080, 0, 220), true) + ">";
    dump += "<node " + attributes(row, "android.widget.TextView", "Beans &amp; grinder " +
                                  std::to_string(row), box(40, 800, 20, 120), false) + " />";
    dump += "<node " + attributes(row, "android.widget.TextView", "\u20AC12.90", box(40, 400, 130, 200), false) + " />";
    dump += "<node " + attributes(row, "android.widget.ImageView", "", box(880, 1040, 30, 190), false) + " />";
    dump += "</node>";
  }
  dump += "</node></node></hierarchy>\nUI hierchary dumped to: /dev/tty\n";
  return dump;
}

const std::string& dump() {
  static const std::string text = makeDump();
  return text;
}

const Rect circle{700, 900, 300, 300};

void BM_Dump(benchmark::State& state) {
  dump();
  for (auto _ : state) {
    const std::vector<AndroidLayout::Node> nodes = AndroidLayout::parse(dump());
    benchmark::DoNotOptimize(AndroidLayout::targets(nodes, circle, 2.625));
    benchmark::DoNotOptimize(AndroidSnapshot::snapshot(dump(), 420, 0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump().size()));
  state.counters["MB"] = static_cast<double>(dump().size()) / 1e6;
  state.counters["nodes"] = static_cast<double>(AndroidLayout::parse(dump()).size());
}

void BM_DumpParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AndroidLayout::parse(dump()));
}

void BM_DumpTargets(benchmark::State& state) {
  const std::vector<AndroidLayout::Node> nodes = AndroidLayout::parse(dump());
  for (auto _ : state) benchmark::DoNotOptimize(AndroidLayout::targets(nodes, circle, 2.625));
}

void BM_DumpSnapshot(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AndroidSnapshot::snapshot(dump(), 420, 0));
}

std::string makeUnclosedTag() {
  std::string tag = "<node bounds=\"[0,0][10,10]\" text=\"";
  while (tag.size() < 1'000'000) tag += "<node abcdefghijklmnopqrstuvwxyz abc-def ";
  return tag;
}

void BM_UnclosedTag(benchmark::State& state) {
  const std::string tag = makeUnclosedTag();
  for (auto _ : state) {
    benchmark::DoNotOptimize(AndroidLayout::parse(tag));
    benchmark::DoNotOptimize(AndroidSnapshot::parseTree(tag));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tag.size()));
}

std::string makeLog() {
  static constexpr const char* tags[] = {"ActivityManager", "OkHttp", "ShopRepository", "chromium", "Choreographer"};
  std::string log;
  char line[256];
  for (int i = 0; i < 100'000; ++i) {
    // Lines 8 and 9 of every ten are a crash and its trace, printed with one
    // header.
    const bool crash = i % 10 >= 8;
    const int stamp = crash ? i - i % 10 + 8 : i;
    const int second = stamp / 2;
    const int pid = crash ? 4242 : i % 3 == 0 ? 1000 : 4242;
    std::snprintf(line, sizeof line, "03-30 %02d:%02d:%02d.%03d  %d  %d %c %-8s: %s %d\n", second / 3600,
                  second / 60 % 60, second % 60, stamp % 2 * 500 + stamp % 7, pid, crash ? 4242 : pid + i % 7,
                  crash ? 'E' : "VDIWE"[i % 5], crash ? "AndroidRuntime" : tags[i % 5],
                  i % 10 == 9 ? "\tat com.example.shop.Main.onCreate(Main.kt:12)" : "request finished in ms:", i);
    log += line;
  }
  return log;
}

void BM_Logcat(benchmark::State& state) {
  const std::string log = makeLog();
  const Date capture = Date::parseISO8601("2024-03-31T12:00:00+02:00").value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(AndroidSnapshot::parseLogcat(log, capture, "Europe/Berlin", std::nullopt, 2000));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

BENCHMARK(BM_Dump)->Name("AndroidCapture/Dump")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpParse)->Name("AndroidCapture/Parse")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpTargets)->Name("AndroidCapture/Targets")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpSnapshot)->Name("AndroidCapture/Snapshot")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedTag)->Name("AndroidCapture/UnclosedTag")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Logcat)->Name("AndroidCapture/Logcat")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::AndroidCaptureBenchmark

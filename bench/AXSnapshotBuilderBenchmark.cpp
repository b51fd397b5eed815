// A Mac app's accessibility tree of 10,000 elements made into a snapshot:
// both passes (conversion of every element, numbering under the default
// 400-node limit) and the digest of a region over part of the window.
//
// The tree is a window holding a toolbar, a sidebar list and a table of 1,100
// rows; each row has a cell with a static text, a check box, a text field
// with a placeholder and a link, the way a mail or settings window looks.
// Texts are mixed ASCII and accented so that both text paths are measured.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KestrelCore/Snapshots/AXSnapshotBuilder.hpp"

namespace Kestrel::AXSnapshotBuilderBenchmark {
namespace {

std::vector<AXNodeData> makeWindows(int& elements) {
  AXNodeData window{.role = "AXWindow", .title = "Inbox \u2014 Mail", .frame = Rect{0, 0, 1440, 900}};
  elements = 1;
  AXNodeData toolbar{.role = "AXToolbar", .frame = Rect{0, 0, 1440, 52}};
  for (int i = 0; i < 12; ++i) {
    toolbar.children.push_back({.role = "AXButton", .title = "Action " + std::to_string(i), .label = "Do action",
                                .identifier = "tool" + std::to_string(i), .frame = Rect{40.0 * i, 8, 36, 36}});
  }
  elements += 13;
  AXNodeData table{.role = "AXTable", .identifier = "messages", .frame = Rect{200, 52, 1240, 848}};
  ++elements;
  for (int r = 0; elements + 7 <= 10000; ++r) {
    const double y = 52 + 28.0 * (r % 30);
    AXNodeData cell{.role = "AXCell", .frame = Rect{200, y, 1240, 28}};
    cell.children.push_back({.role = "AXStaticText", .value = "Re: caf\u00e9 order #" + std::to_string(r),
                             .frame = Rect{210, y + 4, 600, 20}});
    cell.children.push_back({.role = "AXCheckBox", .value = r % 2 ? "1" : "0", .label = "Flagged",
                             .frame = Rect{820, y + 4, 20, 20}});
    cell.children.push_back({.role = "AXTextField", .placeholder = "Add a note", .frame = Rect{850, y + 4, 300, 20}});
    cell.children.push_back({.role = "AXLink", .title = "Open", .url = "https://mail.example.com/m/" +
                                                                        std::to_string(r) + "?code=" + std::to_string(r),
                             .frame = Rect{1160, y + 4, 60, 20}});
    AXNodeData group{.role = "AXGroup", .children = {std::move(cell)}};  // collapses away
    table.children.push_back({.role = "AXRow", .frame = Rect{200, y, 1240, 28}, .children = {std::move(group)}});
    elements += 7;
  }
  window.children = {std::move(toolbar), std::move(table)};
  return {std::move(window)};
}

void BM_AXSnapshotBuild10000(benchmark::State& state) {
  int elements = 0;
  const std::vector<AXNodeData> windows = makeWindows(elements);
  const std::vector<Rect> regions = {Rect{200, 52, 700, 120}};
  std::size_t nodes = 0;
  for (auto _ : state) {
    const std::optional<AXSnapshotBuilder::Built> built =
        AXSnapshotBuilder::build(windows, {"Mail"}, Point{0, 0}, Size{1440, 900}, regions);
    nodes = static_cast<std::size_t>(built->nodeCount);
    benchmark::DoNotOptimize(built);
  }
  state.counters["elements"] = elements;
  state.counters["nodes"] = static_cast<double>(nodes);
}

BENCHMARK(BM_AXSnapshotBuild10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::AXSnapshotBuilderBenchmark

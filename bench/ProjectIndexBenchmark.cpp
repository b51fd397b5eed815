// Indexing a project of 10,000 Swift and TypeScript files of 200 lines each
// (about 80 MB, written once to a temporary folder and read from the page
// cache), on two cores: the process is held to two CPUs while the index is
// built. "entries" is the number of entries found.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KestrelCore/Enricher/ProjectIndex.hpp"

namespace Kestrel::ProjectIndexBenchmark {
namespace {

namespace fs = std::filesystem;

// Lines of an app's screens: mostly plain code, with the strings,
// identifiers and declarations the index looks for.
std::string codeLine(int file, int line) {
  const std::string n = std::to_string(file * 200 + line);
  switch (line % 20) {
    case 0:
      return "struct ProductView" + n + ": View {";
    case 1:
      return "    @State private var count = 0";
    case 2:
      return "    let title = \"Order " + n + " confirmed\"";
    case 3:
      return "    var body: some View {";
    case 4:
      return "        VStack(alignment: .leading, spacing: 8) {";
    case 5:
      return "            Text(\"Add to basket\").font(.headline)";
    case 6:
      return "            Button(\"Checkout\") { model.checkout(item" + n + ") }";
    case 7:
      return "                .accessibilityIdentifier(\"checkout_" + n + "\")";
    case 8:
      return "            // Keeps the price aligned with the title";
    case 9:
      return "            HStack { Spacer(); Image(systemName: \"cart\") }";
    case 10:
      return "        }";
    case 11:
      return "        .padding(.horizontal, 16)";
    case 12:
      return "    }";
    case 13:
      return "    func load() async throws -> [Item] { try await api.items(page: " + n + ") }";
    case 14:
      return "    private let formatter = NumberFormatter()";
    case 15:
      return "    /* Shows \"\\(count) items\" in the badge */";
    case 16:
      return "    let message = \"You have \\(count) items in your basket\"";
    case 17:
      return "    if count > 10 { logger.debug(\"count=\\(count)\") }";
    case 18:
      return "    return model.items.filter { $0.price > 0 }.map(\\.id)";
    default:
      return "}";
  }
}

std::string webLine(int file, int line) {
  const std::string n = std::to_string(file * 200 + line);
  switch (line % 10) {
    case 0:
      return "export const CartSummary" + n + " = ({ items }: Props) => {";
    case 1:
      return "  const total = items.reduce((sum, item) => sum + item.price, 0);";
    case 2:
      return "  return (";
    case 3:
      return "    <div className=\"summary\" data-testid=\"cart-summary-" + n + "\">";
    case 4:
      return "      <h2>Your basket</h2>";
    case 5:
      return "      <p>{items.length} items, {formatPrice(total)}</p>";
    case 6:
      return "      <button onClick={() => checkout()} id='checkout-" + n + "'>Checkout now</button>";
    case 7:
      return "    </div>";
    case 8:
      return "  );";
    default:
      return "};";
  }
}

class Project {
 public:
  Project() : root_(fs::temp_directory_path() / ("kestrel-index-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    for (int f = 0; f < 10000; ++f) {
      const bool web = f % 5 == 4;
      const fs::path folder = root_ / (web ? "web" : "App") / ("Feature" + std::to_string(f / 100));
      if (f % 100 == 0 || f % 100 == 4) fs::create_directories(folder);
      std::ofstream out(folder / ("Screen" + std::to_string(f) + (web ? ".tsx" : ".swift")));
      for (int l = 0; l < 200; ++l) out << (web ? webLine(f, l) : codeLine(f, l)) << '\n';
    }
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Holds the process to its first two CPUs while it lives.
class TwoCores {
 public:
  TwoCores() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    }
    sched_setaffinity(0, sizeof two, &two);
  }
  ~TwoCores() { sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_{};
};

void Build(benchmark::State& state) {
  static const Project project;
  const TwoCores cores;
  std::size_t entries = 0;
  for (auto _ : state) {
    ProjectIndex index(project.root().string());
    index.build(10000, 1 << 20);
    if (index.fileCount != 10000) state.SkipWithError("not every file was read");
    entries = index.entries.size();
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(Build)->Name("ProjectIndex/Build10000Files")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace Kestrel::ProjectIndexBenchmark

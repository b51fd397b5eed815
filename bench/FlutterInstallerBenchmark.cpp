// The Flutter installer over a large app, as one install or status check
// does: `entryFiles` walks a lib tree of 2,000 Dart files held in memory
// (1,900 in lib itself, the rest in nested feature folders), reads each and
// scans those that mention runApp; one of them is a 1 MB file with 4,000
// runApp mentions in comments and strings and none in code, so the whole
// mask and call search runs over it. Then the install plan (pubspec edit and
// wrap of main.dart) and the status of the found entries. Each iteration
// does all three; "entries" counts what the walk found.
//
// Then one entry file with many runApp calls (1k to 8k, each in its own
// function), as the wrap, the status of the wrapped text and the removal see
// it. The calls' arguments are constructors (runApp(const Screen7())), or
// names (runApp(app7)), every other one assigned from the wrap in its
// function, so that every name is looked up among the wrapped ones and half
// of them are wrapped. The rate in bytes per second is the file's size over
// the time of one pass: it stays level when the cost follows the file's
// size, whatever the number of calls.
//
// Then the removal over files made to change how the rest reads as each wrap
// goes (1k to 8k wraps): one runApp argument wrapped that many times over;
// lines like a/QuiboFlutter.wrap(/x/), whose removal turns the two slashes
// into a line comment; and lines like f(''QuiboFlutter.wrap('x''')), whose
// removal turns the quotes into a triple-quoted string. The rate is read as
// above.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"

namespace Kestrel::FlutterInstallerBenchmark {
namespace {

std::string smallDartFile(int i) {
  return "import 'package:flutter/widgets.dart';\n\n// Screen " + std::to_string(i) +
         ".\nclass Screen" + std::to_string(i) +
         " extends StatelessWidget {\n  const Screen" + std::to_string(i) +
         "({super.key});\n\n  @override\n  Widget build(BuildContext context) => const Text('screen');\n}\n";
}

std::string bigDartFile() {
  std::string text = "import 'package:flutter/widgets.dart';\n\n";
  int i = 0;
  while (text.size() < 1'000'000) {
    text += "// Do not call runApp(Screen" + std::to_string(i) + "()) here: the shell owns it.\n";
    text += "const label" + std::to_string(i) + " = 'runApp(Screen" + std::to_string(i) + "())';\n";
    text += "/* runApp(\n  Nested(" + std::to_string(i) + "),\n) */ final value" + std::to_string(i) + " = " +
            std::to_string(i) + ";\n";
    ++i;
  }
  return text;
}

MemoryFileSystem::Files appFiles() {
  MemoryFileSystem::Files files;
  files["app/pubspec.yaml"] =
      "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n\ndev_dependencies:\n  flutter_test:\n    sdk: "
      "flutter\n\nflutter:\n  uses-material-design: true\n";
  files["app/lib/main.dart"] =
      "import 'package:flutter/widgets.dart';\nimport 'screens.dart';\n\nvoid main() {\n  runApp(const Screen0());\n}\n";
  files["app/lib/big_catalogue.dart"] = bigDartFile();
  for (int i = 0; i < 1898; ++i) files["app/lib/screen_" + std::to_string(i) + ".dart"] = smallDartFile(i);
  for (int i = 0; i < 100; ++i) {
    files["app/lib/features/f" + std::to_string(i % 10) + "/part_" + std::to_string(i) + ".dart"] = smallDartFile(i);
  }
  return files;
}

void FlutterInstallerLargeApp(benchmark::State& state) {
  const MemoryFileSystem fs(appFiles());
  const auto list = [&fs](const std::string& p) { return fs.list(p); };
  const auto isDir = [&fs](const std::string& p) { return fs.isDirectory(p); };
  const auto read = [&fs](const std::string& p) { return fs.read(p); };
  const std::string pubspec = *fs.read("app/pubspec.yaml");
  const FlutterInstaller installer("0.1.8", std::nullopt);
  std::size_t entries = 0;
  for (auto _ : state) {
    const std::vector<FlutterInstaller::Entry> found = FlutterInstaller::entryFiles("app", list, isDir, read);
    const InstallPlan plan = installer.plan("app/pubspec.yaml", pubspec, found);
    const InstallStatus status = FlutterInstaller::status(pubspec, found);
    benchmark::DoNotOptimize(plan);
    benchmark::DoNotOptimize(status);
    entries = found.size();
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(FlutterInstallerLargeApp)->Unit(benchmark::kMillisecond);

enum class Argument { constructor, name };

// The file for a benchmark's arguments: the number of calls and the kind of argument.
std::string manyCallsFile(const benchmark::State& state) {
  const auto calls = static_cast<int>(state.range(0));
  const auto argument = static_cast<Argument>(state.range(1));
  std::string text = "import 'package:flutter/widgets.dart';\n";
  for (int i = 0; i < calls; ++i) {
    const std::string n = std::to_string(i);
    text += "\n// Screen " + n + ".\n";
    if (argument == Argument::constructor) {
      text += "void start" + n + "() {\n  runApp(const Screen" + n + "());\n}\n";
    } else if (i % 2 == 0) {
      text += "void start" + n + "(Widget app" + n + ") {\n  runApp(app" + n + ");\n}\n";
    } else {
      text += "void start" + n + "() {\n  final app" + n + " = QuiboFlutter.wrap(const Screen" + n +
              "());\n  runApp(app" + n + ");\n}\n";
    }
  }
  return text;
}

void setFileRate(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["calls"] = static_cast<double>(state.range(0));
}

void FlutterWrapManyCalls(benchmark::State& state) {
  const std::string text = manyCallsFile(state);
  for (auto _ : state) benchmark::DoNotOptimize(FlutterInstaller::wrapMain(text));
  setFileRate(state, text);
}

void FlutterStatusManyCalls(benchmark::State& state) {
  const std::string text = FlutterInstaller::wrapMain(manyCallsFile(state)).source;
  for (auto _ : state) benchmark::DoNotOptimize(FlutterInstaller::hasUnwrappedRunApp(text));
  setFileRate(state, text);
}

void FlutterUnwrapManyCalls(benchmark::State& state) {
  const std::string text = FlutterInstaller::wrapMain(manyCallsFile(state)).source;
  for (auto _ : state) benchmark::DoNotOptimize(FlutterInstaller::unwrapMain(text));
  setFileRate(state, text);
}

void manyCallsArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"calls", "name"});
  for (const int argument : {0, 1}) {
    for (const int calls : {1000, 2000, 4000, 8000}) benchmark->Args({calls, argument});
  }
  benchmark->Unit(benchmark::kMillisecond);
}

enum class Crafted { nested, comments, strings };

// The file for a crafted removal's arguments: the number of wraps and their kind.
std::string craftedFile(const benchmark::State& state) {
  const auto wraps = static_cast<int>(state.range(0));
  std::string text = std::string(FlutterInstaller::importLine) + "\n\n";
  switch (static_cast<Crafted>(state.range(1))) {
    case Crafted::nested:
      text += "void main() {\n  runApp(";
      for (int i = 0; i < wraps; ++i) text += "QuiboFlutter.wrap(";
      text += "const MyApp()";
      text += std::string(static_cast<std::size_t>(wraps), ')');
      text += ");\n}\n";
      break;
    case Crafted::comments:
      for (int i = 0; i < wraps; ++i) text += "a/QuiboFlutter.wrap(/x/)\n";
      break;
    case Crafted::strings:
      for (int i = 0; i < wraps; ++i) text += "f(''QuiboFlutter.wrap('x'''));\n";
      break;
  }
  return text;
}

void FlutterUnwrapCrafted(benchmark::State& state) {
  const std::string text = craftedFile(state);
  for (auto _ : state) benchmark::DoNotOptimize(FlutterInstaller::unwrapMain(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["wraps"] = static_cast<double>(state.range(0));
}
BENCHMARK(FlutterUnwrapCrafted)->Apply([](benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"wraps", "kind"});
  for (const int kind : {0, 1, 2}) {
    for (const int wraps : {1000, 2000, 4000, 8000}) benchmark->Args({wraps, kind});
  }
  benchmark->Unit(benchmark::kMillisecond);
});

BENCHMARK(FlutterWrapManyCalls)->Apply(manyCallsArguments);
BENCHMARK(FlutterStatusManyCalls)->Apply(manyCallsArguments);
BENCHMARK(FlutterUnwrapManyCalls)->Apply(manyCallsArguments);

}  // namespace
}  // namespace Kestrel::FlutterInstallerBenchmark

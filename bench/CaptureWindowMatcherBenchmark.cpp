// Planning the clip sources of a busy desk and tying a circled window to its
// device: 50 connected devices (physical iPhones, Simulators, Android
// emulators and phones) and 200 Mac windows (Simulator, emulator, scrcpy,
// mirroring and unrelated windows, many titles with en dashes and curly
// apostrophes, so the Unicode paths run). One iteration is one call.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KestrelCore/Capture/CaptureWindowMatcher.hpp"
#include "KestrelCore/Capture/ClipSourcePlanner.hpp"

namespace Kestrel::CaptureWindowMatcherBenchmark {
namespace {

using WindowKind = PhoneWindowName::Kind;

// Both builders index these with i % 6, so devices and windows draw on the same six names per
// platform.
const char* const iPhoneModels[] = {"iPhone 15", "iPhone 15 Pro", "iPhone 16", "iPhone SE", "iPad Air", "iPad mini"};
const char* const androidModels[] = {"Pixel 7", "Pixel 8 Pro", "Galaxy S24", "Pixel Fold", "OnePlus 12", "Moto G"};

// Cycles four kinds by i % 4: 13 physical iPhones (0, 4 … 48), 13 Simulators (1 … 49), 12
// emulators and 12 Android phones; understandsCapture is false where i % 7 == 0, which is 8
// devices (0, 7 … 49).
std::vector<CaptureCandidate> candidates() {
  std::vector<CaptureCandidate> list;
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    CaptureCandidate c{.connectionID = "conn-" + n, .osName = "iOS", .osVersion = "17." + std::to_string(i % 5),
                       .screen = {393, 852}, .understandsCapture = i % 7 != 0};
    switch (i % 4) {
      case 0:  // physical iPhone
        c.name = "Anna\u2019s " + std::string(iPhoneModels[i % 6]) + " " + n;
        break;
      case 1:  // Simulator
        c.name = std::string(iPhoneModels[i % 6]) + " " + n + " (Simulator)";
        c.helperName = std::string(iPhoneModels[i % 6]) + " " + n;
        c.onThisMac = true;
        break;
      case 2:  // Android emulator, a few with generic names
        // Only i = 2, 22 and 42 are both case 2 and i % 10 == 2, so three emulators carry the
        // generic name.
        c.name = i % 10 == 2 ? "sdk_gphone64_arm64" : std::string(androidModels[i % 6]) + " API " + n;
        c.model = c.name;
        c.isAndroid = c.onThisMac = true;
        c.osName = "Android";
        break;
      default:  // Android phone
        c.name = std::string(androidModels[i % 6]) + " " + n;
        c.model = "Google " + c.name;
        c.isAndroid = true;
        c.osName = "Android";
        break;
    }
    list.push_back(std::move(c));
  }
  return list;
}

// 200 windows, 40 of each i % 5 kind, with ids from 1000 upward.
std::vector<ClipWindowInfo> windows() {
  std::vector<ClipWindowInfo> list;
  for (std::uint32_t i = 0; i < 200; ++i) {
    // Numbers repeat every 50 windows, so the titles reuse the devices' numbers 0 to 49.
    const std::string n = std::to_string(i % 50);
    ClipWindowInfo w{.id = 1000 + i, .owner = "", .title = "", .kind = WindowKind::other};
    switch (i % 5) {
      case 0:
        w.owner = "Simulator";
        w.title = std::string(iPhoneModels[i % 6]) + " " + n + " \u2013 iOS 17." + std::to_string(i % 5);
        w.kind = WindowKind::simulator;
        break;
      case 1:
        w.owner = "qemu-system-aarch64";
        // For i = 1 this gives "Android Emulator - Pixel 8 Pro_API_1:5556".
        w.title = "Android Emulator - " + std::string(androidModels[i % 6]) + "_API_" + n + ":" + std::to_string(5554 + 2 * (i % 50));
        w.kind = WindowKind::androidEmulator;
        break;
      case 2:
        w.owner = "scrcpy";
        w.title = std::string(androidModels[i % 6]) + " " + n;
        w.kind = WindowKind::scrcpy;
        break;
      case 3:
        // Case 3 with i % 4 == 0 means i % 20 == 8, so 10 windows are mirroring and the other 30
        // are Safari.
        w.owner = i % 4 == 0 ? "iPhone Mirroring" : "Safari";
        w.title = i % 4 == 0 ? "iPhone Mirroring" : "Release notes \u2013 Bug tracker";
        w.kind = i % 4 == 0 ? WindowKind::mirroring : WindowKind::other;
        break;
      default:
        w.owner = "Xcode";
        w.title = "Project \u2014 ContentView.swift";
        // Kind stays other from the initializer.
        break;
    }
    list.push_back(std::move(w));
  }
  return list;
}

// Carries only the fields the planner takes; osName, osVersion, model, screen and
// understandsCapture are dropped.
std::vector<ClipDeviceInfo> devicesOf(const std::vector<CaptureCandidate>& list) {
  std::vector<ClipDeviceInfo> devices;
  for (const CaptureCandidate& c : list) {
    devices.push_back({.connectionID = c.connectionID, .name = c.name, .helperName = c.helperName,
                       .isAndroid = c.isAndroid, .onThisMac = c.onThisMac});
  }
  return devices;
}

void BM_Plan(benchmark::State& state) {
  // All inputs are built before the timed loop, so only plan is measured.
  const std::vector<ClipDeviceInfo> devices = devicesOf(candidates());
  const std::vector<ClipWindowInfo> known = windows();
  const std::vector<ClipDisplayInfo> displays = {{1, "Built-in Retina Display"}, {2, "Studio Display"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ClipSourcePlanner::plan(devices, known, displays, 2));
  }
}
BENCHMARK(BM_Plan)->Unit(benchmark::kMicrosecond);

// A scrcpy window goes through the whole plan; a Simulator window through its title.
void BM_DeviceForWindow(benchmark::State& state) {
  const std::vector<CaptureCandidate> list = candidates();
  const std::vector<ClipWindowInfo> known = windows();
  // Index 2 is the scrcpy window titled "Galaxy S24 2"; index 0 is the Simulator window "iPhone 15
  // 0 – iOS 17.0".
  const ClipWindowInfo& circled = known[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(CaptureWindowMatcher::device(circled, list, known));
  }
  // The owner names the run, as "scrcpy" or "Simulator", since the argument alone is an index.
  state.SetLabel(circled.owner);
}
BENCHMARK(BM_DeviceForWindow)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::CaptureWindowMatcherBenchmark

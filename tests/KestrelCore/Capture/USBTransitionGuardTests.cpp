/*
 * Checks the helpers that decide when a USB phone can change capture mode: normalising ids and
 * names, recognising UDIDs, finding flutter tool and iproxy processes that hold a phone, planning
 * which phones start, stop or wait, and the status text. holders takes a phone id, its optional
 * name and a process list and returns the ids of the holding processes, and plan combines that
 * with the attached phones and a name map to build a Plan.
 */
#include "KestrelCore/Capture/USBTransitionGuard.hpp"

#include <gtest/gtest.h>

namespace Kestrel::USBTransitionGuardTests {
namespace {

namespace Guard = USBTransitionGuard;
using IDs = std::vector<std::int32_t>;

// The same kind of id written as 24 hex digits without a dash, and below as 8 digits, a dash and
// 16 digits.
constexpr std::string_view udid = "00008110001a2b3c4d5e6f7a";
constexpr std::string_view otherUDID = "00008120-000A1B2C3D4E5F60";

// The first two arguments are the dart binary and flutter_tools.snapshot, which is how a flutter
// tool process is recognised; processes without the snapshot hold nothing.
ProcessArgs flutter(std::int32_t pid, std::vector<std::string> tail) {
  std::vector<std::string> arguments = {"/x/bin/cache/dart-sdk/bin/dart", "/x/bin/cache/flutter_tools.snapshot"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return {pid, std::move(arguments)};
}

TEST(USBTransitionGuard, NormalisesIdsAndRecognisesDeviceIdentifiers) {
  EXPECT_EQ(Guard::normalized("00008110-001a2b3c4d5e6f7a"), "00008110001A2B3C4D5E6F7A");
  // Normalising keeps only letters and digits, upper-cased, and ß becomes SS.
  EXPECT_EQ(Guard::normalized("iPhone 15 Pro (Stra\u00DFe)"), "IPHONE15PROSTRASSE");
  const std::vector<std::pair<std::string_view, bool>> cases = {
      {"00008110-001a2b3c4d5e6f7a", true},
      {"0123456789abcdef0123456789abcdef01234567", true},
      {"00008110001a2b3c4d5e6f7a0", false},  // 25 digits
      {"00008110001a2b3c4d5e6f7G", false},
      {"", false},
      {"iPhone", false},
  };
  // A UDID is 24 hex digits, ignoring a dash, or 40 hex digits; 25 digits or a non-hex letter
  // fail.
  for (const auto& [text, expected] : cases) EXPECT_EQ(Guard::looksLikeUDID(text), expected) << text;
}

// A -d or --device-id value holds a phone whose id it matches or whose name begins with it after
// normalising, so "iPhone" holds the phone named "iPhone 15 Pro" but not the unnamed one. Without
// a device, run holds every phone and test holds none; "all" holds every phone, and only the last
// device option counts. An iproxy holds a UDID that appears among its arguments, and it holds an
// id such as usb-7, which is not a UDID, even when it names no phone.
TEST(USBTransitionGuard, FlutterToolsHoldThePhonesTheirDeviceNames) {
  const std::optional<std::string> named = "iPhone 15 Pro";
  struct Case {
    const char* what;
    ProcessArgs process;
    bool holdsUDIDPhone;       // id `udid`, named `named`
    bool holdsOtherUDIDPhone;  // id `otherUDID`, no name
    bool holdsNamedPhone;      // id "usb-7", named `named`
    bool forward;
  };
  const std::vector<Case> cases = {
      {"run on that id", flutter(1, {"run", "-d", "00008110-001A2B3C4D5E6F7A"}), true, false, true, true},
      {"run on any phone", flutter(2, {"run"}), true, true, true, true},
      {"test on any phone", flutter(3, {"test"}), false, false, false, false},
      {"test on that id", flutter(4, {"test", "--device-id", std::string(udid)}), true, false, true, true},
      {"a name prefix", flutter(5, {"run", "-d", "iPhone"}), true, false, true, true},
      {"all", flutter(6, {"run", "-d", "ALL"}), true, true, true, true},
      {"all as one option", flutter(7, {"run", "--device-id=all"}), true, true, true, true},
      {"-d last leaves no device", flutter(8, {"run", "-d"}), true, true, true, true},
      {"a later device wins", flutter(9, {"run", "-d", "iPhone", "-d", std::string(otherUDID)}), false, true, true, true},
      {"no letters or digits", flutter(10, {"run", "-d", "."}), true, false, true, true},
      {"subcommand after an option", flutter(11, {"--verbose", "attach", "-d", std::string(udid)}), true, false, true,
       true},
      {"the first word is the subcommand", flutter(12, {"build", "run", "-d", std::string(udid)}), false, false, false,
       false},
      {"a device value is no subcommand", flutter(13, {"-d", "run", "drive"}), false, false, false, true},
      {"no subcommand", flutter(14, {"--version"}), false, false, false, false},
      {"no flutter_tools.snapshot", ProcessArgs{15, {"flutter", "run"}}, false, false, false, false},
      {"iproxy naming the phone", ProcessArgs{16, {"/usr/local/bin/iproxy", "8100", "8100", "-u", "00008110-001A2B3C4D5E6F7A"}},
       true, false, true, true},
      {"iproxy without a phone", ProcessArgs{17, {"iproxy", "8100", "8100"}}, false, false, true, true},
      {"iproxy's own name does not count", ProcessArgs{18, {std::string(udid) + "/iproxy"}}, false, false, true, true},
      {"no arguments", ProcessArgs{19, {}}, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ProcessArgs> list = {c.process};
    const IDs held = {c.process.pid};
    EXPECT_EQ(Guard::holders(udid, named, list), c.holdsUDIDPhone ? held : IDs{});
    EXPECT_EQ(Guard::holders(otherUDID, std::nullopt, list), c.holdsOtherUDIDPhone ? held : IDs{});
    EXPECT_EQ(Guard::holders("usb-7", named, list), c.holdsNamedPhone ? held : IDs{});
    EXPECT_EQ(Guard::isForward(c.process), c.forward);
  }
  // "." normalises to nothing; with no name there is nothing to match, and the name "--" also
  // normalises to nothing and matches no device.
  EXPECT_EQ(Guard::holders("usb-7", std::nullopt, {flutter(20, {"run", "-d", "."})}), IDs{});
  EXPECT_EQ(Guard::holders("usb-7", std::string("--"), {flutter(21, {"run", "-d", "."})}), IDs{});
  // Holders keep the order of the process list, and processes that hold nothing are left out.
  EXPECT_EQ(Guard::holders(udid, named, {flutter(3, {"run"}), ProcessArgs{1, {"zsh"}}, flutter(2, {"run"})}),
            (IDs{3, 2}));
}

// plan receives the phones to start and to stop, the attached phones, the processes (or nullopt
// when they cannot be read) and a map from id to name.
TEST(USBTransitionGuard, PlansStartsAndStopsAroundHolders) {
  const std::string held(udid), free(otherUDID), unplugged = "00008030-000000000000000A";
  const std::vector<ProcessArgs> processes = {flutter(41, {"run", "-d", held}), ProcessArgs{7, {"zsh"}},
                                              ProcessArgs{42, {"iproxy", "1", "2", held}}};
  const std::set<std::string> attached = {held, free};

  Guard::Plan expected;
  expected.start = {free};
  expected.stop = {unplugged};
  expected.waiting = {{held, {41, 42}}};
  // held has holders 41 and 42, so it waits instead of starting; free starts, and unplugged, which
  // is not attached, is stopped.
  EXPECT_EQ(Guard::plan({{held, free}, {unplugged}}, attached, processes, {}), expected);

  Guard::Plan heldStop;
  heldStop.stop = {free};
  heldStop.waiting = {{held, {41, 42}}};
  heldStop.waitingToStop = {held};
  // A held phone that should stop is listed both as waiting and as waiting to stop.
  EXPECT_EQ(Guard::plan({{}, {held, free}}, attached, processes, {}), heldStop);

  Guard::Plan unreadableStart;
  unreadableStart.unreadable = true;
  // Without a readable process list an attached phone is not started, and the plan is only marked
  // unreadable.
  EXPECT_EQ(Guard::plan({{free}, {}}, attached, std::nullopt, {}), unreadableStart);
  Guard::Plan unpluggedStop;
  unpluggedStop.stop = {unplugged};
  // Stopping a phone that is not attached goes ahead even without the process list.
  EXPECT_EQ(Guard::plan({{}, {unplugged}}, attached, std::nullopt, {}), unpluggedStop);
  EXPECT_EQ(Guard::plan({{}, {unplugged}}, {}, std::nullopt, {}), unpluggedStop);
  Guard::Plan unreadableStop;
  unreadableStop.unreadable = true;
  EXPECT_EQ(Guard::plan({{}, {free}}, attached, std::nullopt, {}), unreadableStop);

  // Names come from the host's map: a device name holds only the phone
  // whose name it begins.
  const std::vector<ProcessArgs> byName = {flutter(50, {"run", "-d", "Ann's"})};
  Guard::Plan named;
  named.start = {"usb-2"};
  named.waiting = {{"usb-1", {50}}};
  // "Ann's" and "Ann’s iPhone" use different apostrophes, but normalising drops both, so ANNS
  // begins ANNSIPHONE and usb-1 waits on 50 while usb-2 starts.
  EXPECT_EQ(Guard::plan({{"usb-1", "usb-2"}, {}}, {"usb-1", "usb-2"}, byName,
                        {{"usb-1", "Ann’s iPhone"}, {"usb-2", "Bob's iPhone"}}),
            named);
}

TEST(USBTransitionGuard, WritesStatusLinesAndReasons) {
  EXPECT_EQ(Guard::line("Ann's iPhone", true, true, true),
            "Still recording Ann's iPhone over USB. It stops when flutter run lets go.");
  EXPECT_EQ(Guard::line("Ann's iPhone", false, true, false),
            "Full-quality clips start when flutter run lets go of Ann's iPhone.");
  EXPECT_EQ(Guard::line("Ann's iPhone", true, false, true), "Recording Ann's iPhone over USB");
  // This combination of flags gives no status line.
  EXPECT_EQ(Guard::line("Ann's iPhone", false, false, true), std::nullopt);
  const std::array<std::string_view, 4> reasons = {"after_flutter_run", "flutter_run", "capture_failed",
                                                   "nothing_recorded"};
  // The reason strings must match this list exactly and in this order.
  EXPECT_EQ(Guard::Reason::all, reasons);
}

}  // namespace
}  // namespace Kestrel::USBTransitionGuardTests

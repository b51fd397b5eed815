/*
 * Checks how the outputs of a device's adb commands become a quick capture. The fixed argument
 * lists for the UI dump, density, top activity and log queries are checked first. Then come the
 * package-name gate in front of the pidof command, the readers for pidof and density text, and the
 * density-to-scale rule. The last test passes whole outputs to quickCapture and compares each
 * field with what the single readers give. Unusable outputs leave their field empty, or at scale
 * 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Snapshots/AndroidLoginDump.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"

namespace Kestrel::AndroidQuickCaptureTests {
namespace {

using Arguments = std::vector<std::string>;

TEST(AndroidQuickCapture, GivesTheAdbArgumentLists) {
  EXPECT_EQ(AndroidSnapshot::Commands::uiDump, (Arguments{"exec-out", "uiautomator", "dump", "/dev/tty"}));
  EXPECT_EQ(AndroidSnapshot::Commands::density, (Arguments{"shell", "wm", "density"}));
  EXPECT_EQ(AndroidSnapshot::Commands::activityTop, (Arguments{"shell", "dumpsys", "activity", "top"}));
  // The capture time 14:05:09.042 at +01:00, shown in the Europe/Berlin zone, is the same
  // wall-clock time, so it appears unchanged as the -T start filter. The whole logcat command is
  // one shell string, with the pid and the time written into it.
  EXPECT_EQ(AndroidSnapshot::Commands::logcat(4242, Date::parseISO8601("2024-03-07T14:05:09.042+01:00").value(),
                                              "Europe/Berlin"),
            (Arguments{"shell", "logcat -v threadtime -d --pid=4242 -T '03-07 14:05:09.042'"}));
}

TEST(AndroidQuickCapture, AsksForThePidOfPackageNamesOnly) {
  // From these cases, a name is accepted only if it has two or more dot-separated segments, each
  // starting with an ASCII letter and going on with letters, digits or underscores. Hyphens, shell
  // characters, spaces, newlines and non-ASCII bytes all give no command at all.
  const std::vector<std::pair<std::string, bool>> names = {
      {"com.example", true},
      {"com.example.shop_app2", true},
      {"a.b", true},
      {"A.B_9", true},
      {"com", false},
      {"", false},
      {"com..example", false},
      {".com.example", false},
      {"com.example.", false},
      {"com.9example", false},
      {"com._example", false},
      {"com.exa-mple", false},
      {"com.example;reboot", false},
      {"com.example $(reboot)", false},
      {"com.example\nreboot", false},
      {"com.ex\xC3\xA4mple", false},
  };
  for (const auto& [name, accepted] : names) {
    const std::optional<Arguments> arguments = AndroidSnapshot::Commands::pidof(name);
    if (accepted) {
      // An accepted name is passed unchanged as its own argument after pidof.
      EXPECT_EQ(arguments, (Arguments{"shell", "pidof", name})) << name;
    } else {
      EXPECT_EQ(arguments, std::nullopt) << name;
    }
  }
}

TEST(AndroidQuickCapture, ReadsThePid) {
  // The first whitespace-separated token that reads wholly as a signed integer and fits wins. "x7
  // 77" gives 77, "+-3 ++4 4.5 5" gives 5, the 20-digit token overflows and is passed over for 8,
  // and "-3" is kept as is. No usable token gives nothing.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"4242\n", 4242},  {"4242 4250\n", 4242}, {"4242\r\n", 4242},   {"x7 77", 77},
      {"", std::nullopt}, {"\r\n", std::nullopt}, {"+12\t-3", 12},       {"-3 5", -3},
      {"+-3 ++4 4.5 5", 5}, {"99999999999999999999 8", 8},
  };
  for (const auto& [output, pid] : cases) EXPECT_EQ(AndroidSnapshot::parsePidof(output), pid) << output;
}

TEST(AndroidQuickCapture, ReadsTheDensity) {
  // An Override line beats a Physical line in either order, and of two lines with the same label
  // the later wins (400 then 420 gives 420). The value may have blanks around it, an exponent or
  // hex form (0x1A4 is 420), but must be a finite positive number alone. A doubled colon, a
  // missing colon, a unit suffix or no line at all falls back to 160.
  const std::vector<std::pair<std::string, double>> cases = {
      {"Physical density: 420\n", 420},
      {"Physical density: 420\nOverride density: 480\n", 480},
      {"Override density: 480\nPhysical density: 420\n", 480},
      {"Physical density: 420\r\nOverride density: 480\r\n", 480},
      {"Physical density: 420\r\n", 420},
      {"Physical density: 0\n", 160},
      {"Physical density: -420\n", 160},
      {"Physical density: 420dpi\n", 160},
      {"Physical density: inf\n", 160},
      {"Physical density: nan\n", 160},
      {"Physical density: 1e400\n", 160},
      {"Physical density: \t 440.5 \t\n", 440.5},
      {"Physical density: +4.2e2\n", 420},
      {"Physical density: 0x1A4\n", 420},
      {"Physical density: 400\nPhysical density: 420\n", 420},
      {":physical: 320\n", 320},
      {"physical:: 320\n", 160},
      {"density 420\n", 160},
      {"", 160},
  };
  for (const auto& [output, density] : cases) EXPECT_EQ(AndroidSnapshot::parseDensity(output), density) << output;
}

TEST(AndroidQuickCapture, ScalesByDensity) {
  // The scale is density over 160: 420 / 160 = 2.625, and 160 gives 1.
  EXPECT_EQ(AndroidSnapshot::scale(420), 2.625);
  EXPECT_EQ(AndroidSnapshot::scale(160), 1);
  // A density that is zero, negative, infinite or NaN gives a scale of 1, not a division by it.
  for (double density : {0.0, -420.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(AndroidSnapshot::scale(density), 1) << density;
  }
}

TEST(AndroidQuickCapture, AssemblesWhatEachOutputGives) {
  const Date capture = Date::parseISO8601("2024-07-14T12:00:00+02:00").value();
  std::string log;
  // Builds 3000 lines for pid 42, timed 11:59:10 to 11:59:12. i / 1000 picks the second and 100 +
  // i % 900 the millisecond, so there are more lines than consoleLimit.
  for (int i = 0; i < 3000; ++i) log += "07-14 11:59:" + std::to_string(10 + i / 1000) + "." + std::to_string(100 + i % 900) + " 42 " + std::to_string(i) + " I T: m\n";
  const std::string listing = "  ACTIVITY com.example.shop/.MainActivity 5c3e1a0 pid=42\n    mResumed=true\n";

  // The density text ends in CRLF and still reads as 420. The snapshot time is 0, so the snapshot
  // must equal one built directly at 420 with t 0.
  const AndroidSnapshot::QuickCapture full = AndroidSnapshot::quickCapture(
      AndroidLoginDump::dump, "Physical density: 420\r\n", listing, log, "com.example.shop", 42, capture,
      "Europe/Berlin");
  ASSERT_TRUE(full.snapshot);
  EXPECT_EQ(full.snapshot->t, 0);
  EXPECT_EQ(full.snapshot, AndroidSnapshot::snapshot(AndroidLoginDump::dump, 420, 0));
  EXPECT_EQ(full.screen, AndroidSnapshot::parseActivityTop(listing, std::nullopt)->screenInfo());
  // With more log lines than the limit, the console holds exactly consoleLimit entries.
  EXPECT_EQ(full.console.size(), AndroidSnapshot::QuickCapture::consoleLimit);
  EXPECT_EQ(full.scale, 2.625);

  // An empty dump gives no snapshot, a listing with no ACTIVITY line gives no screen, and empty
  // density text gives scale 1. With pid 7 and no package, the same log gives no console lines.
  const AndroidSnapshot::QuickCapture sparse =
      AndroidSnapshot::quickCapture("", "", "TASK 1\n", log, std::nullopt, 7, capture, "Europe/Berlin");
  EXPECT_EQ(sparse.snapshot, std::nullopt);
  EXPECT_EQ(sparse.screen, std::nullopt);
  EXPECT_TRUE(sparse.console.empty());
  EXPECT_EQ(sparse.scale, 1);
}

}  // namespace
}  // namespace Kestrel::AndroidQuickCaptureTests

#pragma once
// What the Mac reads of an Android app through adb: the layout dump as a UI
// tree, the top activity as the screen's name and route, the app's log as
// console lines, and the argument lists of the adb commands that fetch them.
// Everything here is a pure function of its arguments; the host runs adb and
// hands the outputs in.
//
// The outputs come from the phone. The tree and the log are read with hand
// scanners that give the same matches as the patterns below, in time linear
// in the text; the pattern engine runs them only when asked, to check the
// scanners (see AndroidLayout.hpp). Trees of any depth are read and freed
// without recursion.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Snapshots/AndroidLayout.hpp"
#include "KestrelProtocol/Model/LogLine.hpp"
#include "KestrelProtocol/Model/ScreenInfo.hpp"
#include "KestrelProtocol/Model/UINode.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel::AndroidSnapshot {

// ---- The layout dump as a UI tree

// Opening, closing and self-closing node tags (a quoted value may hold ">"),
// and their attributes.
inline constexpr std::string_view tagPattern = R"re(<(/?)node\b((?:[^>"]|"[^"]*")*?)(/?)>)re";
inline constexpr std::string_view attributePattern = R"re(([A-Za-z_:][\w:.-]*)="([^"]*)")re";

// Shown in place of a password field's text.
inline constexpr std::string_view secureMask = "\u2022\u2022\u2022\u2022";

// One element of the dump. Its subtree may be as deep as the phone made it:
// copying, comparing, hashing and destroying walk it without recursion.
struct XMLNode {
  TextMap attributes;  // values decoded
  std::vector<XMLNode> children;

  XMLNode() = default;
  explicit XMLNode(TextMap attributes) : attributes(std::move(attributes)) {}
  XMLNode(const XMLNode& other);
  XMLNode(XMLNode&&) noexcept = default;
  XMLNode& operator=(const XMLNode& other);
  XMLNode& operator=(XMLNode&&) noexcept = default;
  ~XMLNode();

  // The value when present and not empty.
  std::optional<std::string> operator[](std::string_view name) const;
  // None when absent; true exactly for "true".
  std::optional<bool> flag(std::string_view name) const;
  // Whether the attribute is exactly "true".
  bool isTrue(std::string_view name) const { return flag(name).value_or(false); }

  bool operator==(const XMLNode& other) const;
  std::size_t hashValue() const;
};

// The top-level elements of the dump in document order, each with its
// subtree; a stray closing tag is ignored and elements still open at the end
// are closed there. Never fails.
std::vector<XMLNode> parseTree(std::string_view dump, PatternSearch search = PatternSearch::scanner);

// Character references: the five named ones (case-sensitive) and numeric
// ones ("&#65;", "&#x41;") that name a Unicode scalar value, each ending at a
// ";" within 10 characters of its "&". Anything else stays as written.
std::string decodeEntities(std::string_view raw);

// The semantic role of a view class, or none.
std::optional<std::string> role(std::string_view className, bool clickable, bool checkable, bool scrollable,
                                bool password, bool hasChildren);

// One element and its subtree as UI nodes, ids taken in pre-order from
// `counter`; `compose` is set when any class is a Compose one. The subtree
// keeps at most `levels` levels (UINode::maxDepth at the root): deeper
// elements join the deepest level, in order, so the tree can be written.
UINode node(const XMLNode& element, const std::optional<std::string>& inheritedPackage, std::int64_t& counter,
            bool& compose, double scale, std::size_t levels = UINode::maxDepth);

// The dump as a snapshot in points at `density` dots per inch; none when it
// holds no node.
std::optional<UISnapshot> snapshot(std::string_view xml, double density, std::int64_t t);

// ---- The top activity

struct TopActivity {
  std::string package;
  std::string activity;  // class name, completed with the package
  bool resumed = false;
  std::vector<std::string> fragments;  // in order of first appearance, each once

  std::string shortActivity() const;
  // The last fragment that is not a host, else the last; none without any.
  std::optional<std::string> screenFragment() const;
  ScreenInfo screenInfo() const;

  KESTREL_RECORD(TopActivity)
};

// Never listed as fragments: the platform's and libraries' own.
inline constexpr std::string_view ignoredFragments[] = {
    "ReportFragment",   "SupportRequestManagerFragment", "RequestManagerFragment", "LifecycleFragment",
    "HolderFragment",   "InjectedFragment",              "BackStackRecord"};

inline constexpr std::string_view fragmentPattern = R"re(^\s*(?:#\d+:\s*)?([A-Za-z_$][\w$]*)\{[0-9a-f]+)re";

// "com.example/.MainActivity" as (package, activity).
std::optional<std::pair<std::string, std::string>> parseComponent(std::string_view component);

// The activity on show, from the listing of "dumpsys activity top": among
// those of `package` when any is, the last resumed one, else the last.
std::optional<TopActivity> parseActivityTop(std::string_view listing, const std::optional<std::string>& package);

// ---- The log

inline constexpr std::string_view logcatLinePattern =
    R"re(^(?:(\d{4})-)?(\d{2})-(\d{2})\s+(\d{2}):(\d{2}):(\d{2})\.(\d{3})\s+(\d+)\s+(\d+)\s+([VDIWEFAS])\s+(.*?)\s*:\s?(.*)$)re";

// One line of the "threadtime" layout.
struct LogcatEntry {
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  std::int64_t millis = 0;
  std::optional<std::int64_t> year;
  std::int64_t pid = 0;
  std::int64_t tid = 0;
  std::string priority;  // one of "V", "D", "I", "W", "E", "F", "A", "S"
  std::string tag;
  std::string message;

  KESTREL_RECORD(LogcatEntry)
};

LogLine::Level level(std::string_view priority);

std::optional<LogcatEntry> parseLogcatLine(std::string_view line, PatternSearch search = PatternSearch::scanner);

// The log as console lines, oldest first, the last `limit` of them: lines of
// other processes dropped when `pid` is given, a message printed over several
// lines joined into one, each dated in the phone's zone (an ICU zone id)
// relative to `captureAt`. Lines that name no real date are skipped.
std::vector<LogLine> parseLogcat(std::string_view text, Date captureAt, std::string_view timeZone,
                                 std::optional<std::int64_t> pid, std::size_t limit);

// The moment as the log tool's start time, "03-07 14:05:09.042".
std::string logcatTimestamp(Date moment, std::string_view timeZone);

// ---- Quick capture

// Argument lists for adb; the host picks the device.
namespace Commands {
inline const std::vector<std::string> uiDump = {"exec-out", "uiautomator", "dump", "/dev/tty"};
inline const std::vector<std::string> density = {"shell", "wm", "density"};
inline const std::vector<std::string> activityTop = {"shell", "dumpsys", "activity", "top"};

// adb joins a shell command's arguments into one command line for the
// phone's shell, so only a package name (two or more dot-separated parts of
// ASCII letters, digits and "_", each beginning with a letter) is passed on:
// none for anything else, and the host runs nothing.
std::optional<std::vector<std::string>> pidof(std::string_view package);
// One shell argument holding only the number and our own timestamp.
std::vector<std::string> logcat(std::int64_t pid, Date since, std::string_view timeZone);
}  // namespace Commands

// The first whole decimal number of the output of pidof.
std::optional<std::int64_t> parsePidof(std::string_view output);

// The density of "wm density": the override when there is one, else the
// physical density, else 160.
double parseDensity(std::string_view output);

// Pixels per point: density ÷ 160 for a finite density above 0, else 1.
double scale(double density);

struct QuickCapture {
  // Most console lines a capture keeps.
  static constexpr std::size_t consoleLimit = 2000;

  std::optional<UISnapshot> snapshot;
  std::optional<ScreenInfo> screen;
  std::vector<LogLine> console;
  double scale = 1;

  KESTREL_RECORD(QuickCapture)
};

QuickCapture quickCapture(std::string_view uiDump, std::string_view wmDensity, std::string_view activityTop,
                          std::string_view logcat, const std::optional<std::string>& package,
                          std::optional<std::int64_t> pid, Date captureAt, std::string_view timeZone);

}  // namespace Kestrel::AndroidSnapshot

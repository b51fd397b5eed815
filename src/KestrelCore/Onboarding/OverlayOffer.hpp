#pragma once
// The offer to add the overlay (the debug-only helper) to the chosen project:
// which state the offer is in, and every text of it, from the panel to the
// review of the planned changes and the progress lines. The host runs the
// installer, draws the panel and opens the link.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

// Only `cannot` carries a reason; equality compares case and reason.
struct OverlayOffer {
  enum class Kind {
    cannot,     // the overlay cannot be added; `reason` says why
    noProject,  // no project chosen yet
    checking,   // the project is still being looked at
    added,      // the overlay is there already, or optional here
    notRead,    // the project is held back and was not read
    needed,     // the overlay is missing and a plan to add it is ready
  };

  Kind kind = Kind::noProject;
  std::string reason;

  struct Facts {
    bool projectChosen = false;
    bool held = false;     // the project is held back from being read
    bool looked = false;   // the host has finished looking at it
    bool installed = false;
    bool optional = false;  // the overlay is optional for this project
    bool hasPlan = false;   // the installer has a plan to add it
    std::optional<std::string> blockedMessage;  // why the plan cannot be applied
    std::optional<std::string> error;           // met while looking or planning

    bool operator==(const Facts&) const = default;
  };

  // One row of the change review, with the system symbol drawn before it.
  struct ChangeRow {
    std::string text;
    std::string symbol;  // "shippingbox", "slider.horizontal.3" or "doc.text"

    bool operator==(const ChangeRow&) const = default;
  };

  static OverlayOffer cannot(std::string reason) { return {Kind::cannot, std::move(reason)}; }

  // The offer keeps the setup waiting while it is checked or needed.
  bool holdsSetup() const { return kind == Kind::checking || kind == Kind::needed; }

  static OverlayOffer decide(const Facts& facts);

  // The texts; `project` is the project's display name.
  static constexpr std::string_view body =
      "QUIBO adds a small helper to your app, so you can circle bugs right in your app and your agent gets the exact "
      "file and line.";
  static constexpr std::string_view debugOnly = "Debug builds only. It never ships in the app your users download.";
  static constexpr std::string_view skipButton = "Skip";
  static constexpr std::string_view panelButton = "Add";
  static constexpr std::string_view settingsSubtitleMissing =
      "Add it to circle bugs right in your app, with the exact file and line.";
  static constexpr std::string_view byHandPath = "/docs/phone";

  static std::string title(std::string_view project);
  static std::string addButton(std::string_view project);
  // How to run the app so that the overlay shows, by the kind's name
  // ("React Native", "Flutter", "Android"; anything else is run in Xcode).
  static std::string runLine(std::string_view project, const std::optional<std::string>& kind);
  static std::string added(std::string_view project, std::string_view runLine);
  static std::string failure(std::string_view project, std::string_view reason);
  // The documentation page for adding the overlay by hand.
  static std::string byHandLink();
  static std::string doneWhenSkipped(std::string_view project);
  static std::string settingsTitleMissing(std::string_view project);
  static std::string overlayAdded(std::string_view project);
  static std::string addedStatus(std::string_view project);

  // One row per summary line, cut to its first clause; empty rows dropped.
  static std::vector<ChangeRow> changeRows(const std::vector<std::string>& summary);
  static std::string symbol(std::string_view summaryLine);
  // The file the review is named after: an Xcode project, package.json,
  // pubspec.yaml, a Gradle script, else the first path's file.
  static std::string mainFile(const std::vector<std::string>& paths, std::string_view project);
  static std::string changesTitle(std::int64_t count, std::string_view mainFile);
  static std::string addingStatus(std::string_view project, std::int64_t done, std::int64_t of);

  bool operator==(const OverlayOffer&) const = default;
};

}  // namespace Kestrel

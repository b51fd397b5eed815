#pragma once
// What the engine knows of the build and the machine, fixed for its life.
// The texts travel as context properties with every event, cleaned like any
// other property.

#include <string>

namespace Kestrel {

struct AnalyticsEnvironment {
  bool configured = false;     // analytics are set up in this build; when not, the sink is never called
  bool internalBuild = false;  // one of the maker's own builds ("quibo_internal")
  bool snapshotRun = false;    // a run that produces screenshots; the sink is never called
  std::string appVersion;
  std::string appBuild;
  std::string osVersion;
  std::string arch;
  std::string buildKind;
};

}  // namespace Kestrel

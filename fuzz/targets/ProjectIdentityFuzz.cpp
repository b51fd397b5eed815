// A project's own files read for the identities it builds: the same bytes as
// an Xcode project file, a Gradle script, app.json, an app config and a
// manifest. Reading never throws, every resolved identifier is free of
// references, and a project always matches one of its own identifiers.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/ProjectDetection/ProjectIdentityReader.hpp"

KESTREL_FUZZ_TARGET(ProjectIdentity) {
  using namespace Kestrel;
  const std::string text(data);
  const ProjectIdentityReader::XcodeIdentities xcode = ProjectIdentityReader::readXcode(text);
  for (const std::string& id : xcode.ids) {
    if (id.find("$(") != std::string::npos && id.find(')', id.find("$(")) != std::string::npos) {
      Fuzz::fail("a resolved identifier still names a variable");
    }
  }
  (void)ProjectIdentityReader::readGradle(data);

  MemoryFileSystem fs(MemoryFileSystem::Files{{"/p/app.json", text},
                                              {"/p/app.config.js", text},
                                              {"/p/android/app/build.gradle", text},
                                              {"/p/android/app/src/main/AndroidManifest.xml", text}});
  DetectedProject project;
  project.kind = DetectedProject::Kind::expo;
  project.androidProject = "android";
  const AppIdentity identity = ProjectIdentityReader::read(project, "/p", fs);
  for (const std::string& id : identity.androidIDs) {
    if (!id.empty() && identity.match(id, true) != IdentityMatch::yes) Fuzz::fail("an own Android id does not match");
  }
  for (const std::string& id : identity.iosIDs) {
    if (!id.empty() && identity.match(id, false) != IdentityMatch::yes) Fuzz::fail("an own iOS id does not match");
  }
}

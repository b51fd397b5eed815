// Gradle scripts read from the user's project. Checked: blanking comments
// keeps a valid text's length and every line feed and changes bytes only to
// spaces; judging a build script and listing a settings script's application
// modules never fail, and the modules are relative folder paths, each once.

#include <set>
#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(GradleScript) {
  using namespace Kestrel;
  const std::string blanked = AndroidInstaller::blankComments(data);
  if (UnicodeText::isValidUTF8(data)) {
    if (blanked.size() != data.size()) Fuzz::fail("blanking changed the length of a valid text");
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (blanked[i] != data[i] && (blanked[i] != ' ' || data[i] == '\n')) Fuzz::fail("blanking changed code");
    }
  } else if (!UnicodeText::isValidUTF8(blanked)) {
    Fuzz::fail("blanking left ill-formed bytes");
  }
  (void)ProjectDetector::androidAppModule(data);

  // The text as the settings script and as the build script of every module.
  const std::string text(data);
  MemoryFileSystem::Files files{{"/p/settings.gradle", text}, {"/p/app/build.gradle", text}};
  for (const std::string& module : {std::string("a"), std::string("b/c"), std::string("wear")}) {
    files["/p/" + module + "/build.gradle.kts"] = text;
  }
  const MemoryFileSystem fs(files);
  std::set<std::string> seen;
  for (const std::string& module : ProjectDetector::gradleIncludes(".", "/p", fs)) {
    if (module.empty() || module.front() == '/' || module.find(':') != std::string::npos ||
        module.find("..") != std::string::npos) {
      Fuzz::fail("a module outside its project");
    }
    if (!seen.insert(module).second) Fuzz::fail("a module listed twice");
  }
}

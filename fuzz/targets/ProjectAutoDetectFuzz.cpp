// Process listings, command lines and derived data's property lists that
// the project proposal reads: any input gives an answer, and what the
// readers return keeps their promises.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/ProjectAutoDetect.hpp"

KESTREL_FUZZ_TARGET(ProjectAutoDetect) {
  using namespace Kestrel;
  for (const ProjectAutoDetect::Process& process : ProjectAutoDetect::parsePSArgs(data)) {
    const std::string& line = process.args;
    if (line.find('\n') != std::string::npos) Fuzz::fail("a command line spans lines");
    if (!line.empty() && (line.front() == ' ' || line.back() == '\t')) Fuzz::fail("a command line keeps its blanks");
    (void)ProjectAutoDetect::isMetro(line);
    (void)ProjectAutoDetect::isFlutterRun(line);
    if (const auto folder = ProjectAutoDetect::xcodebuildProject(line)) {
      if (line.find(*folder) == std::string::npos) Fuzz::fail("a project folder is not part of its command line");
    }
  }
  (void)ProjectAutoDetect::derivedDataWorkspace(data);
}

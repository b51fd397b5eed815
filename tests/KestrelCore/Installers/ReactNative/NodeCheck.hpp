#pragma once
// Node.js as an independent judge of what the React Native installer writes:
// `node --check` parses a JavaScript file without running it (as a module
// when its name ends in .mjs), and JSON.parse reads a package.json.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::NodeCheck {

// For each (file name, text), what Node.js said of it when it refused it;
// empty when every file passed. `json` reads each with JSON.parse instead.
inline std::vector<std::string> refusals(const std::vector<std::pair<std::string, std::string>>& files,
                                         bool json = false) {
  const TestSupport::TemporaryFolder folder("node-check");
  const std::string path = folder.path().string();
  std::string command = "cd '" + path + "' && : >out.txt";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = std::to_string(i) + "-" + files[i].first;
    std::ofstream(path + "/" + name, std::ios::binary) << files[i].second;
    const std::string check =
        json ? "node -e 'JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\"))' '" + name + "'"
             : "node --check '" + name + "'";
    command += " && { " + check + " >>out.txt 2>&1 || echo 'REFUSED " + name + "' >>out.txt; }";
  }
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "node did not run";
  std::ifstream in(path + "/out.txt", std::ios::binary);
  std::ostringstream output;
  output << in.rdbuf();
  std::vector<std::string> refused;
  if (output.str().find("REFUSED") != std::string::npos) refused.push_back(output.str());
  return refused;
}

}  // namespace Kestrel::NodeCheck

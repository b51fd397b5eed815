#pragma once
// GNUstep's property-list tools as an independent reader of what the
// project-file and Info.plist editors write: `plparse` parses a file as a
// property list, `plget` prints one top-level string of one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <optional>

#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::Plparse {

inline bool available() {
  static const bool found = std::system("command -v plparse >/dev/null 2>&1 && command -v plget >/dev/null 2>&1") == 0;
  return found;
}

// Runs `command` in a scratch folder that is also its home (the tools look
// for user defaults there), with the texts in its files t0.plist, t1.plist
// and on; gives the output when it succeeds, none when it fails. Each run
// costs a few tenths of a second, so callers hand over many texts at once.
inline std::optional<std::string> run(const std::string& command, const std::vector<std::string>& texts) {
  const TestSupport::TemporaryFolder folder("plparse");
  const std::string path = folder.path().string();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::ofstream(path + "/t" + std::to_string(i) + ".plist", std::ios::binary) << texts[i];
  }
  const std::string line = "cd '" + path + "' && HOME='" + path + "' " + command + " >out.txt 2>&1";
  const int status = std::system(line.c_str());
  std::ifstream in(path + "/out.txt", std::ios::binary);
  std::ostringstream output;
  output << in.rdbuf();
  if (status != 0) {
    ADD_FAILURE() << command << ": " << output.str();
    return std::nullopt;
  }
  return output.str();
}

// For each text, plparse's verdict: "" when it reads as a property list,
// else what plparse said of it.
inline std::vector<std::string> failures(const std::vector<std::string>& texts) {
  std::string command = "plparse";
  for (std::size_t i = 0; i < texts.size(); ++i) command += " t" + std::to_string(i) + ".plist";
  const std::string output = run(command, texts).value_or("");
  std::vector<std::string> verdicts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string head = "Parsing 't" + std::to_string(i) + ".plist' - ";
    const std::size_t at = output.find(head);
    const std::size_t lineEnd = at == std::string::npos ? at : output.find('\n', at);
    const std::string said = at == std::string::npos ? "no verdict" : output.substr(at + head.size(), lineEnd - at - head.size());
    verdicts.push_back(said.starts_with("a ") && said.find("Parse failed") == std::string::npos ? "" : said);
  }
  return verdicts;
}

// The top-level string `key` of the text as plget reads it.
inline std::optional<std::string> stringValue(const std::string& text, const std::string& key) {
  return run("plget '" + key + "' <t0.plist", {text});
}

}  // namespace Kestrel::Plparse

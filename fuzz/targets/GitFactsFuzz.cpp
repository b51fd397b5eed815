// What git prints about a project (its branch, last commit and the porcelain
// status, whose lines carry the project's own file names), read into git
// facts: the three outputs are the input cut at its first two NUL bytes.
// Facts are trimmed, and no dirty file is empty or spans lines.

#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Enricher/Enricher.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::GitFactsFuzz {
namespace {

class CannedGit final : public CommandRunning {
 public:
  explicit CannedGit(std::vector<std::string> outputs) : outputs_(std::move(outputs)) {}
  CommandResult run(std::string_view, const std::vector<std::string>& arguments, const std::optional<std::string>&,
                    Seconds) const override {
    const std::size_t which = arguments.front() == "rev-parse" ? 0 : arguments.front() == "log" ? 1 : 2;
    return {0, outputs_[which]};
  }

 private:
  std::vector<std::string> outputs_;
};

bool isTrimmed(std::string_view text) { return UnicodeText::trimmedWhiteSpace(text).size() == text.size(); }

}  // namespace
}  // namespace Kestrel::GitFactsFuzz

KESTREL_FUZZ_TARGET(GitFacts) {
  using namespace Kestrel;
  using namespace Kestrel::GitFactsFuzz;
  std::vector<std::string> outputs;
  std::string_view rest = data;
  for (int i = 0; i < 2; ++i) {
    const std::size_t cut = std::min(rest.find('\0'), rest.size());
    outputs.push_back(UnicodeText::scrubbedUTF8(rest.substr(0, cut)));
    rest.remove_prefix(std::min(cut + 1, rest.size()));
  }
  outputs.push_back(UnicodeText::scrubbedUTF8(rest));

  const Enricher enricher(std::make_shared<CannedGit>(outputs), nullptr, nullptr, "/nonexistent");
  const std::optional<GitInfo> info = enricher.gitInfo("/repo");
  if (!info || !info->branch || !info->lastCommit) Fuzz::fail("facts missing after three answers");
  if (!isTrimmed(*info->branch) || !isTrimmed(*info->lastCommit)) Fuzz::fail("a fact left untrimmed");
  for (const std::string& file : info->dirtyFiles) {
    if (file.empty() || file.find('\n') != std::string::npos) Fuzz::fail("an empty or multi-line dirty file");
    if (UnicodeText::trimmedBlanks(file).size() != file.size()) Fuzz::fail("a dirty file left untrimmed");
    if (!UnicodeText::isValidUTF8(file)) Fuzz::fail("a dirty file that is not UTF-8");
  }
}

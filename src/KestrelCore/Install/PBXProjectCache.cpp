#include "KestrelCore/Install/PBXProjectCache.hpp"

#include "KestrelCore/Install/InstallerError.hpp"

namespace Kestrel {

PBXProjectCache::Parse* PBXProjectCache::find(std::string_view text) {
  // A call holds a few texts at most, and their sizes tell most apart before
  // any byte is compared.
  for (Parse& parse : parses_) {
    const std::string_view known = parse.file ? parse.file->bytes() : std::string_view(parse.text);
    if (known == text) {
      if (parse.error) std::rethrow_exception(parse.error);
      return &parse;
    }
  }
  return nullptr;
}

const PBXProjectFile& PBXProjectCache::parsed(std::string_view text) {
  Parse* known = find(text);
  if (known == nullptr) {
    try {
      parses_.push_back({std::make_unique<const PBXProjectFile>(std::string(text)), {}, {}});
    } catch (const InstallerError&) {
      parses_.push_back({nullptr, std::string(text), std::current_exception()});
      throw;
    }
    return *parses_.back().file;
  }
  if (!known->file) {
    // Checked before, and parsed again now that a step wants its tree.
    known->file = std::make_unique<const PBXProjectFile>(known->text);
    known->text = std::string();
  }
  return *known->file;
}

void PBXProjectCache::check(std::string_view text) {
  if (find(text) != nullptr) return;
  try {
    const PBXProjectFile tree{std::string(text)};
  } catch (const InstallerError&) {
    parses_.push_back({nullptr, std::string(text), std::current_exception()});
    throw;
  }
  parses_.push_back({nullptr, std::string(text), {}});
}

}  // namespace Kestrel

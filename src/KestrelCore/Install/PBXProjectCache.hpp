#pragma once
// The project files parsed during one install, removal or status call, by
// text. Several steps of one call read the same project.pbxproj, and a large
// one costs far more to parse than to compare; a cache lives only as long as
// the call that made it, so a file edited between calls is always parsed
// anew, and an edited text within a call is a text of its own. The trees are
// large: the call drops its cache as soon as no step is left to use it. One
// call, one thread: no lock.

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/PBXProjectFile.hpp"

namespace Kestrel {

class PBXProjectCache {
 public:
  // The parse of `text`, made on the first ask. A text that is no project
  // file throws its parse error at every ask, as a parse of its own would.
  const PBXProjectFile& parsed(std::string_view text);
  // Throws the parse error of a text that is no project file, as `parsed`
  // does, but keeps the text alone: the tree of an edit's result serves no
  // step, and keeping it costs more than the parse a second check saves.
  void check(std::string_view text);

 private:
  struct Parse {
    std::unique_ptr<const PBXProjectFile> file;  // null when failed or only checked
    std::string text;                            // when there is no file
    std::exception_ptr error;
  };
  Parse* find(std::string_view text);
  std::vector<Parse> parses_;
};

}  // namespace Kestrel

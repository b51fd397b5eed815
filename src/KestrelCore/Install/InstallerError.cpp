/*
 * Turns an InstallerError's case and payload into its sentence once, in the constructor, so what()
 * and description() both return that stored text.
 */
#include "KestrelCore/Install/InstallerError.hpp"

namespace Kestrel {
namespace {

std::string installerErrorSentence(InstallerError::Case errorCase, const std::string& payload) {
  using Case = InstallerError::Case;
  switch (errorCase) {
    case Case::unreadable: return "Couldn't read " + payload + ".";
    case Case::parse: return "Couldn't understand the project file (" + payload + ").";
    case Case::unknownTarget: return "There's no target named " + payload + ".";
    case Case::unsupported: return payload;
    case Case::changedOnDisk: return payload + " changed since the plan was made. Review the changes again.";
    case Case::noAppTarget: return "No iOS app target found in this project.";
  }
  return payload;
}

}  // namespace

// This reads case_ and payload_, not the parameter, which has already been moved from; both are
// declared before description_, so they are set by the time it is built.
InstallerError::InstallerError(Case errorCase, std::string payload)
    : case_(errorCase), payload_(std::move(payload)), description_(installerErrorSentence(case_, payload_)) {}

}  // namespace Kestrel

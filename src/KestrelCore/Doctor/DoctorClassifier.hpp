#pragma once
// Sorts the Doctor's problem rows by who fixes them: the Doctor by itself,
// the person with one click, or nobody but the person following an
// explanation; and splits a list of rows into what one fix-everything command
// may carry out and the rest.

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Doctor/DoctorRepair.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class DoctorFixClass { automatic, oneClick, explain };

template <>
struct EnumText<DoctorFixClass> {
  static constexpr std::string_view typeName = "DoctorFixClass";
  static constexpr std::array<std::string_view, 3> raw = {"automatic", "one_click", "explain"};
};

struct DoctorFixPlan {
  std::string checkID;
  DoctorFixClass fixClass = DoctorFixClass::explain;  // what the row's kind of problem calls for
  std::optional<DoctorRepair> repair;                 // the automatic repair behind it
  std::optional<std::string> action;                  // the row's, unchanged
  bool needsReview = false;                           // installs, updates and choosing a project are reviewed first

  // An automatic repair that gave up or keeps coming back is offered to the
  // person as a button, or only explained when there is nothing to press.
  DoctorFixClass effectiveClass(const std::set<DoctorRepair>& gaveUp) const;

  bool operator==(const DoctorFixPlan& other) const;
  std::size_t hashValue() const;
};

namespace DoctorClassifier {

struct FixAll {
  std::vector<DoctorFixPlan> run;   // one fix-everything command may carry these out, one per action
  std::vector<DoctorFixPlan> rest;  // to be explained or reviewed, or with nothing to run

  bool isEmpty() const { return run.empty(); }

  bool operator==(const FixAll& other) const;
  std::size_t hashValue() const;
};

// None for a row that is neither a warning nor failing.
std::optional<DoctorFixPlan> plan(const DiagnosticCheck& row);
FixAll fixAll(const std::vector<DiagnosticCheck>& rows, const std::set<DoctorRepair>& gaveUp);
// The row action a repair answers; none for the repairs no button names.
std::optional<std::string> action(DoctorRepair repair);
// The first repair, in repair order, whose action is exactly this text.
std::optional<DoctorRepair> repair(std::string_view forAction);

}  // namespace DoctorClassifier
}  // namespace Kestrel

#pragma once
// The patterns of AndroidSnapshot, compiled once in AndroidSnapshot.cpp for
// all of its sources, so that one failing to compile names that source.

#include <unicode/regex.h>

#include <cstddef>

namespace Kestrel::AndroidSnapshot {

enum class SnapshotPattern : std::size_t { tag, attribute, fragment, logcatLine };

// This thread's matcher for the pattern.
icu::RegexMatcher& snapshotMatcher(SnapshotPattern pattern);

}  // namespace Kestrel::AndroidSnapshot

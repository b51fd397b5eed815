#pragma once
// The pubspec and Dart-folder rules the Flutter install and removal share.
// Private to the Flutter installer's sources.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"

namespace Kestrel::FlutterPubspecText {

// An indented line naming the package anywhere in the text; the leading
// white space may span line breaks, as a multi-line pattern's does.
bool listsPackage(std::string_view pubspec);
// The text declares the Flutter SDK or a flutter: key.
bool isFlutterApp(std::string_view pubspec);
// This one line is an indented line naming the package.
bool lineNamesPackage(std::string_view line);
// This one line opens the top-level section `name` (an optional comment after it).
bool isSectionHeader(std::string_view line, std::string_view name);

// The path without its last component; "" for a bare name.
std::string folderOf(std::string_view path);

// Walks lib under `dir` breadth-first to depth 4 in sorted name order, names
// starting with "." passed over, and hands each Dart file to `visit`. Before
// each folder it stops once `limit` files have been handed over.
void walkDartFiles(const std::string& dir, const FlutterInstaller::ListFolder& list,
                   const FlutterInstaller::IsFolder& isDirectory, bool skipGenerated, std::size_t limit,
                   const std::function<void(const std::string& path)>& visit);

}  // namespace Kestrel::FlutterPubspecText
